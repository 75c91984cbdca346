// The first morning with routes, in Chromium against the real server and a loopback geocoder:
// ten imported orders get their coordinates by themselves, are picked into a route that starts
// at the profile's address (no coordinate typed anywhere), the map is seen while the route is a
// "Rascunho", starting at "Partida", and the arrival on screen is the time the customer's
// WhatsApp message names. The window is 1366×768.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { geocoderArgs, startFakeGeocoder } from '../lib/fake-geocoder.mjs';
import { startFakeTiles } from '../lib/fake-tiles.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';
import { apiAccount, openSignedInPage } from '../lib/session.mjs';

const VIEWPORT = { width: 1366, height: 768 };
const STREETS = [
  ['Rua Tupis', '400', 'Centro'],
  ['Avenida Afonso Pena', '1500', 'Centro'],
  ['Rua Sergipe', '1087', 'Savassi'],
  ['Avenida Getúlio Vargas', '1300', 'Funcionários'],
  ['Rua Pernambuco', '1000', 'Savassi'],
  ['Avenida do Contorno', '6061', 'São Pedro'],
  ['Rua Grão Mogol', '502', 'Sion'],
  ['Avenida Cristóvão Colombo', '485', 'Savassi'],
  ['Rua Paraíba', '1352', 'Funcionários'],
  ['Avenida Brasil', '1666', 'Funcionários'],
];
const pad = (n) => String(n).padStart(2, '0');
const today = new Date();
const todayShown = `${pad(today.getDate())}/${pad(today.getMonth() + 1)}/${today.getFullYear()}`;
const toast = (page, text) => page.locator('[data-sonner-toast]').getByText(text, { exact: true });

let browser;
let geo;
let tiles;
let server;
let context;

before(async () => {
  browser = await launchChromium();
  geo = await startFakeGeocoder({ anyStreet: true });
  tiles = await startFakeTiles();
  // The stand-in's slow answer takes two seconds: the server's limit is far above it, so a busy
  // machine cannot turn slow into failed.
  server = await startTarvoServer({ args: [...geocoderArgs(geo, 20), '--geocoder-timeout', '60000'] });
});
after(async () => {
  await server?.stop();
  await browser?.close();
  await geo?.close();
  await tiles?.close();
});
afterEach(async () => {
  await context?.close();
});

describe('routes on the first morning', () => {
  test('imported orders are placed by the server and routed from the profile address, one arrival time everywhere', async () => {
    const account = await apiAccount(server, 'Rita Engenheira', { tag: 'route-geocoding' });
    const text = STREETS.map(
      ([street, number, district], i) =>
        `OS: GEO-${i + 1}\nCliente: Cliente ${i + 1}\nTelefone: (31) 98888-77${pad(i)}\nEndereço: ${street}\nNúmero: ${number}\nBairro: ${district}\nCidade/UF: Belo Horizonte/MG`,
    ).join('\n-----\n');
    const imported = await callApi(server, 'POST', '/os/import', { token: account.token, body: { content: text, sourceType: 'copy_paste' } });
    assert.equal(imported.status, 200, JSON.stringify(imported.body));
    const ids = imported.body.data.created ?? imported.body.data.records.map((r) => r.id);
    assert.equal(ids.length, 10);

    // The queue places them (polled: a slow machine only takes longer).
    for (;;) {
      const orders = await Promise.all(ids.map(async (id) => (await callApi(server, 'GET', `/os/${id}`, { token: account.token })).body.data));
      if (orders.every((o) => o.latitude && o.longitude)) break;
      await new Promise((ok) => setTimeout(ok, 200));
    }
    const asked = geo.requests.filter((r) => r.path === '/search');
    assert.ok(asked.every((r) => r.userAgent.startsWith('Tarvo/')));

    let page;
    ({ context, page } = await openSignedInPage(browser, server, account, { viewport: VIEWPORT, prepare: (c) => tiles.serve(c) }));
    const opened = [];
    await context.route(/wa\.me/, (r) => {
      opened.push(r.request().url());
      return r.fulfill({ status: 200, contentType: 'text/html', body: '<p>ok</p>' });
    });
    await page.goto(`${server.url}/routes`);
    await page.getByRole('button', { name: 'Nova Rota' }).click();
    const form = page.getByRole('dialog', { name: 'Nova Rota' });
    await form.getByText('Selecione a data', { exact: true }).click();
    await page.getByRole('button', { name: todayShown, exact: true }).click();
    await form.getByRole('tab', { name: 'OS (0)' }).click();
    await form.getByRole('button', { name: 'Adicionar OS', exact: true }).click();
    const picker = page.getByRole('dialog', { name: 'Selecionar OS para Rota' });
    for (const id of ids) await picker.locator(`[data-picker-os="${id}"]`).click();
    await picker.getByText('10 OS(s) selecionada(s)', { exact: true }).waitFor();
    await picker.getByRole('button', { name: 'Adicionar à Rota', exact: true }).click();
    const created = page.waitForResponse((r) => r.url().endsWith('/api/routes') && r.request().method() === 'POST');
    await form.getByRole('button', { name: 'Criar Rota', exact: true }).click();
    const route = (await (await created).json()).data;
    await toast(page, 'Rota criada com sucesso').waitFor();
    // The profile's address, located by the server: a round trip from it.
    assert.ok(route.startAddress.latitude && route.startAddress.longitude, JSON.stringify(route.startAddress));
    assert.notEqual(route.serviceOrders[0].plannedVisitTime, '08:00');

    await page.locator(`[data-route-id="${route.id}"]`).click();
    const dialog = page.getByRole('dialog', { name: /^Rota: / });
    await dialog.getByText('Rascunho', { exact: true }).first().waitFor();
    // The stop list takes the window's height: more than two stops are in view.
    const inView = await dialog.locator('[data-stop-os]').evaluateAll(
      (rows) => rows.filter((r) => r.getBoundingClientRect().bottom <= window.innerHeight && r.getBoundingClientRect().top >= 0).length,
    );
    assert.ok(inView > 2, `${inView} stops in view`);

    // The map while planning, from "Partida".
    await dialog.getByRole('button', { name: 'Ver Trajeto', exact: true }).click();
    const map = page.getByRole('dialog', { name: 'Ver Trajeto' });
    await map.locator('[data-legend-point="1"]').getByText('Partida', { exact: true }).waitFor();
    assert.equal(await map.locator('[data-legend-point]').count(), 11);
    await map.getByRole('button', { name: 'Fechar' }).click();

    // One arrival: on screen and in the customer's message.
    const first = dialog.locator('[data-stop-os]').first();
    const shown = (await first.locator('[data-field="arrival"]').innerText()).replace('Chegada: ', '');
    assert.equal(shown, route.serviceOrders[0].plannedVisitTime);
    const popup = context.waitForEvent('page');
    await first.getByRole('button', { name: 'Contatar no WhatsApp' }).click();
    await (await popup).waitForLoadState();
    const message = new URL(opened.at(-1)).searchParams.get('text');
    assert.ok(message.includes(`agendada para o dia ${todayShown} às ${shown}.`), message);
  });
  test('"Obter coordenadas" waits for a slow geocoder and says so when one refuses, without touching typed coordinates', async () => {
    const account = await apiAccount(server, 'Rita Formulário', { tag: 'route-geocoding-form' });
    let page;
    ({ context, page } = await openSignedInPage(browser, server, account, { viewport: VIEWPORT }));
    await page.goto(`${server.url}/service-orders`);
    await page.getByRole('button', { name: 'Nova OS' }).click();
    const form = page.getByRole('dialog', { name: 'Nova OS' });
    await form.getByRole('tab', { name: /Financeiro/ }).click();
    await form.getByLabel('Latitude', { exact: true }).fill('-19.9000');
    await form.getByLabel('Longitude', { exact: true }).fill('-43.9000');
    await form.getByRole('tab', { name: /Cliente/ }).click();
    await form.getByLabel('Rua/Logradouro', { exact: true }).fill('Rua da Bahia');
    await form.getByLabel('Número', { exact: true }).fill('1148');
    await form.getByLabel('Cidade', { exact: true }).fill('Belo Horizonte');
    const locate = form.getByRole('button', { name: 'Obter coordenadas', exact: true });
    try {
      geo.setMode('refuse');
      await locate.click();
      await toast(page, 'O serviço de localização não respondeu. Tente novamente em instantes.').waitFor();
      await form.getByRole('tab', { name: /Financeiro/ }).click();
      assert.equal(await form.getByLabel('Latitude', { exact: true }).inputValue(), '-19.9000');

      geo.setMode('slow');
      await form.getByRole('tab', { name: /Cliente/ }).click();
      await locate.click();
      await page.locator('[data-sonner-toast]').getByText(/^Coordenadas preenchidas: /).waitFor();
      assert.equal(await locate.isDisabled(), false);
      await form.getByRole('tab', { name: /Financeiro/ }).click();
      assert.notEqual(await form.getByLabel('Latitude', { exact: true }).inputValue(), '-19.9000');
    } finally {
      geo.setMode('answer');
    }
  });
});
