// The visit message inside the real desktop app: the host window under Xvfb, its embedded UI on
// the desktop address of a real API server; the message button of a draft route's stop hands the
// click-to-chat link, with the default message filled and percent-encoded, to the host's URL
// opener (recorded instead of opened). The stop has no coordinates, so no outside service is asked.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, waitFor } from '../lib/desktop-session.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';

const DESKTOP_LISTEN = '127.0.0.1:8787';

describe('visit message inside the desktop app', () => {
  let desktop;
  let client;
  let server;

  before(async () => {
    server = await startTarvoServer({ args: ['--listen', DESKTOP_LISTEN] });
    desktop = await Desktop.start();
    client = await desktop.launch();
  });

  after(async () => {
    await client?.deleteSession().catch(() => {});
    await desktop?.stop();
    await server?.stop();
  });

  async function click(xpath) {
    await waitFor(async () => {
      const [el] = await client.findElements('xpath', xpath);
      if (!el) return false;
      try {
        await client.elementClick(Object.values(el)[0]);
        return true;
      } catch (error) {
        if (/stale element|not interactable|intercepted/.test(String(error))) return false;
        throw error;
      }
    }, 15000, xpath);
  }

  test('the message button opens the filled click-to-chat link through the host', async () => {
    const address = { zipCode: '01415-000', street: 'Rua A', number: '1', neighborhood: 'Centro', city: 'São Paulo', state: 'SP' };
    const reg = await callApi(server, 'POST', '/auth/register', {
      body: { name: 'Ana Desktop', email: 'ana.rotas@example.com', password: 'senha-forte-1', professionId: 2, address },
    });
    assert.equal(reg.status, 201, JSON.stringify(reg.body));
    const { user, session } = reg.body.data;
    const token = session.token;
    const put = await callApi(server, 'PUT', '/settings', { token, body: { companyName: 'Aval & Cia' } });
    assert.equal(put.status, 200, JSON.stringify(put.body));
    const order = await callApi(server, 'POST', '/os', {
      token,
      body: {
        typologyId: 2,
        value: '1000.00',
        deadline: '2099-12-31',
        customer: 'Maria Souza',
        customerPhone: '(11) 90000-0000',
        customerAddress: { addressLine1: 'Rua das Palmeiras', number: '12', neighborhood: 'Jardim Paulista', city: 'São Paulo', state: 'SP' },
      },
    });
    assert.equal(order.status, 201, JSON.stringify(order.body));
    const route = await callApi(server, 'POST', '/routes', {
      token,
      body: { startDate: '2030-05-06', startTime: '08:00', endTime: '18:00', visitDurationMinutes: 30, useUserAddress: false, serviceOrderIds: [order.body.data.id], optimizedOrder: true },
    });
    assert.equal(route.status, 201, JSON.stringify(route.body));
    const stored = await callApi(server, 'GET', `/routes/${route.body.data.id}`, { token });
    const time = stored.body.data.serviceOrders[0].plannedVisitTime;
    assert.match(time, /^\d{2}:\d{2}$/);

    const signedIn = JSON.stringify({ state: { user, token, refreshToken: reg.body.data.refreshToken ?? null, isAuthenticated: true }, version: 0 });
    await client.executeScript(`window.__before = true; localStorage.setItem('auth-storage', arguments[0]); location.href = '/routes';`, [signedIn]);
    await waitFor(async () => (await client.executeScript('return !window.__before && document.readyState === "complete"', []).catch(() => false)), 15000, 'the routes page');

    await click(`//*[@data-route-id='${route.body.data.id}']`);
    await click("//*[@role='dialog']//button[@aria-label='Contatar no WhatsApp']");

    const message =
      `Olá! Aqui é Ana Desktop, responsável técnico da Aval & Cia. Estamos entrando em contato em razão da Ordem de Serviço referente ao cliente Maria Souza. ` +
      `Gostaríamos de confirmar a visita técnica agendada para o dia 06/05/2030 às ${time}. Por favor, confirme se esta data e horário são convenientes para você. ` +
      'Endereço: Rua das Palmeiras, 12 - Jardim Paulista. Atenciosamente, Aval & Cia';
    const expected = `https://wa.me/5511900000000?text=${encodeURIComponent(message)}`;
    await waitFor(() => desktop.opened().length > 0, 10000, 'the link handed to the desktop');
    assert.deepEqual(desktop.opened(), [expected]);
  });
});
