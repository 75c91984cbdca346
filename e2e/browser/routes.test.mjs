// The routes page end to end in Chromium against the real API server (browser mode, SQLite in a
// temp folder), the geocoder faked on loopback: the empty page, a route planned from the form with
// three orders picked (the picker hiding cancelled orders, orders without coordinates and orders
// on another active route), the form's checks, a start address filled from its CEP, editing that
// keeps the chosen orders, and a card's "Confirmar Rota".
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { geocoderArgs, startFakeGeocoder } from '../lib/fake-geocoder.mjs';
import { startFakeOrs } from '../lib/fake-ors.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';
import { apiAccount, apiOrder as postOrder, openSignedInPage } from '../lib/session.mjs';

const VIEWPORT = { width: 1600, height: 1000 };
const PLACES = { '01001000': { lat: -23.5503, lon: -46.6339, properties: { label: 'Praça da Sé, São Paulo, SP, Brasil', neighbourhood: 'Sé', city: 'São Paulo', region: 'São Paulo', region_a: 'SP', postcode: '01001-000' } } };

// The server's geocoder (the form's CEP goes through it).
const GEO_PLACES = { '01001000': { lat: -23.5503, lon: -46.6339, road: 'Praça da Sé', suburb: 'Sé', city: 'São Paulo', state: 'SP', postcode: '01001-000' } };

let browser;
let ors;
let geo;

before(async () => {
  browser = await launchChromium();
  ors = await startFakeOrs({ places: PLACES });
  geo = await startFakeGeocoder({ places: GEO_PLACES });
});

after(async () => {
  await browser?.close();
  await ors?.close();
  await geo?.close();
});

const toast = (page, text) => page.locator('[data-sonner-toast]').getByText(text, { exact: true });
const pad = (n) => String(n).padStart(2, '0');
const today = new Date();
const todayShown = `${pad(today.getDate())}/${pad(today.getMonth() + 1)}/${today.getFullYear()}`;
const todayIso = `${today.getFullYear()}-${pad(today.getMonth() + 1)}-${pad(today.getDate())}`;

/** Waits until the field holds `expected` (filled by an answer that arrives later). */
async function valueIs(locator, expected) {
  const handle = await locator.elementHandle();
  await locator.page().waitForFunction(([el, v]) => el.value === v, [handle, expected], { timeout: 10000 });
}

let orders = 0;
const apiOrder = (server, account, fields) => {
  orders += 1;
  return postOrder(server, account, { typologyId: 2, value: '1000.00', deadline: '2099-12-31', customer: `Cliente ${orders}`, ...fields });
};
const at = (lat, lon) => ({ latitude: String(lat), longitude: String(lon) });

describe('routes page against the real server', () => {
  let server;
  let context;
  let page;
  let pageErrors;
  let account;

  before(async () => {
    server = await startTarvoServer({ args: geocoderArgs(geo) });
  });
  after(async () => {
    await server?.stop();
  });
  beforeEach(async () => {
    account = await apiAccount(server, 'Ana Planejadora', { tag: 'routes' });
    ({ context, page, pageErrors } = await openSignedInPage(browser, server, account, { viewport: VIEWPORT, prepare: (c) => ors.serve(c) }));
  });
  afterEach(async () => {
    await context?.close();
    assert.deepEqual(pageErrors, []);
  });

  test('plans a route from the form with three picked orders, then edits and confirms it from its card', async () => {
    const picked = [
      await apiOrder(server, account, { ...at(-19.92, -43.94), customerAddress: { addressLine1: 'Rua Um', number: '1' } }),
      await apiOrder(server, account, { ...at(-19.93, -43.95) }),
      await apiOrder(server, account, { customerAddress: { addressLine1: 'Rua Três', ...at(-19.94, -43.96) } }),
    ];
    const withoutCoordinates = await apiOrder(server, account, { customerAddress: { addressLine1: 'Rua Sem Mapa' } });
    const cancelled = await apiOrder(server, account, { ...at(-19.95, -43.97) });
    const cancel = await callApi(server, 'PATCH', `/os/${cancelled.id}/status`, { token: account.token, body: { status: 'Cancelada' } });
    assert.equal(cancel.status, 200, JSON.stringify(cancel.body));
    const elsewhere = await apiOrder(server, account, { ...at(-19.96, -43.98) });

    await page.goto(`${server.url}/routes`);
    await page.getByText('Nenhuma rota criada', { exact: true }).waitFor();
    await page.getByText('Crie sua primeira rota para começar a planejar visitas.', { exact: true }).waitFor();
    await page.getByRole('tab', { name: 'Planejada' }).click();
    await page.getByText('Nenhuma rota encontrada', { exact: true }).waitFor();

    // Another active route holds one order.
    const other = await callApi(server, 'POST', '/routes', {
      token: account.token,
      body: { startDate: todayIso, startTime: '08:00', endTime: '18:00', visitDurationMinutes: 30, useUserAddress: false, serviceOrderIds: [elsewhere.id], optimizedOrder: true },
    });
    assert.equal(other.status, 201, JSON.stringify(other.body));
    await page.reload();
    await page.getByRole('tab', { name: /^Todas \(1\)$/ }).click();
    await page.getByText('1 rota(s) aguardando confirmação', { exact: true }).waitFor();

    await page.getByRole('button', { name: 'Nova Rota', exact: true }).click();
    const form = page.getByRole('dialog', { name: 'Nova Rota' });
    await form.getByText('Planeje uma nova rota selecionando as OS que deseja visitar.', { exact: true }).waitFor();
    await form.getByRole('button', { name: 'Criar Rota', exact: true }).click();
    await toast(page, 'Data da rota é obrigatória').waitFor();

    await form.getByText('Selecione a data', { exact: true }).click();
    await page.getByRole('button', { name: todayShown, exact: true }).click();
    await form.getByLabel('Placa do Veículo').fill('abc1d23');
    assert.equal(await form.getByLabel('Placa do Veículo').inputValue(), 'ABC1D23');
    await form.getByRole('button', { name: 'Criar Rota', exact: true }).click();
    await toast(page, 'Selecione pelo menos uma OS').waitFor();
    await form.getByText('Nenhuma OS selecionada.', { exact: true }).waitFor();

    // The custom start address, filled from its CEP by the geocoder.
    await form.getByRole('tab', { name: 'Endereço' }).click();
    await form.getByText('Rua da Bahia, 1148', { exact: true }).waitFor();
    await form.getByLabel('Usar endereço do meu perfil').uncheck();
    await form.getByLabel('CEP', { exact: true }).pressSequentially('010010009');
    assert.equal(await form.getByLabel('CEP', { exact: true }).inputValue(), '01001-000');
    await valueIs(form.getByLabel('Endereço *', { exact: true }), 'Praça da Sé');
    assert.equal(await form.getByLabel('Bairro', { exact: true }).inputValue(), 'Sé');
    assert.equal(await form.getByLabel('Cidade', { exact: true }).inputValue(), 'São Paulo');
    assert.equal(await form.getByLabel('Estado', { exact: true }).inputValue(), 'SP');
    // Asked of the server, which asks its geocoder: no key in the UI, no direct call.
    assert.equal(geo.requests.at(-1).params.postalcode, '01001-000');
    assert.equal(ors.requests.filter((r) => r.path === '/geocode/search').length, 0);

    await form.getByRole('tab', { name: 'OS (0)' }).click();
    await form.getByRole('button', { name: 'Adicionar OS', exact: true }).click();
    const picker = page.getByRole('dialog', { name: 'Selecionar OS para Rota' });
    await picker.getByText('1 OS sem coordenadas não aparecem', { exact: true }).waitFor();
    for (const o of picked) await picker.locator(`[data-picker-os="${o.id}"]`).waitFor();
    for (const hidden of [withoutCoordinates, cancelled, elsewhere]) assert.equal(await picker.locator(`[data-picker-os="${hidden.id}"]`).count(), 0);
    for (const o of picked) await picker.locator(`[data-picker-os="${o.id}"]`).click();
    await picker.getByText('3 OS(s) selecionada(s)', { exact: true }).waitFor();
    await picker.getByRole('button', { name: 'Adicionar à Rota', exact: true }).click();
    await toast(page, '3 OS adicionada(s)').waitFor();
    await form.getByRole('tab', { name: 'OS (3)' }).waitFor();

    const created = page.waitForResponse((r) => r.url().endsWith('/api/routes') && r.request().method() === 'POST');
    await form.getByRole('button', { name: 'Criar Rota', exact: true }).click();
    const sent = JSON.parse((await created).request().postData());
    assert.deepEqual(sent.serviceOrderIds, picked.map((o) => o.id));
    assert.equal(sent.optimizedOrder, true);
    assert.equal(sent.vehiclePlate, 'ABC1D23');
    assert.deepEqual(
      { addressLine1: sent.startAddress.addressLine1, latitude: sent.startAddress.latitude, longitude: sent.startAddress.longitude },
      { addressLine1: 'Praça da Sé', latitude: '-23.5503', longitude: '-46.6339' },
    );
    await toast(page, 'Rota criada com sucesso').waitFor();
    await form.waitFor({ state: 'detached' });

    const routeId = (await (await created).json()).data.id;
    const card = page.locator(`[data-route-id="${routeId}"]`);
    await card.getByText('3 OSs na rota', { exact: true }).waitFor();
    assert.match(await card.locator('[data-field="km"]').innerText(), /^\d+\.\d km$/);
    await card.getByText(todayShown, { exact: true }).waitFor();
    await card.getByText('08:00 - 18:00', { exact: true }).waitFor();
    await card.getByText('ABC1D23', { exact: true }).waitFor();
    await page.getByText('2 rota(s) aguardando confirmação', { exact: true }).waitFor();

    // The card's "Confirmar Rota" asks first, then moves a draft on without opening it.
    await card.getByRole('button', { name: 'Confirmar Rota', exact: true }).click();
    const question = page.getByRole('dialog', { name: `Confirmar a rota de ${todayShown} com 3 OS?` });
    await question.getByRole('button', { name: 'Cancelar', exact: true }).click();
    await card.getByText('Rascunho', { exact: true }).waitFor();
    await card.getByRole('button', { name: 'Confirmar Rota', exact: true }).click();
    await question.getByRole('button', { name: 'Confirmar Rota', exact: true }).click();
    await toast(page, 'Rota confirmada com sucesso').waitFor();
    await card.getByText('Planejada', { exact: true }).waitFor();
    assert.equal(await card.getByRole('button', { name: 'Confirmar Rota', exact: true }).isDisabled(), true);
    assert.equal(await page.getByRole('dialog').count(), 0);

    // Editing from the details keeps the chosen orders.
    await card.click();
    const details = page.getByRole('dialog', { name: new RegExp(`^Rota: ${todayShown}`) });
    await details.getByRole('button', { name: 'Editar', exact: true }).click();
    const edit = page.getByRole('dialog', { name: 'Editar Rota' });
    await edit.getByRole('tab', { name: 'OS (3)' }).click();
    for (const o of picked) await edit.locator(`[data-selected-os="${o.id}"]`).waitFor();
    await edit.getByRole('tab', { name: 'Básico' }).click();
    await edit.getByLabel('Descrição da Rota').fill('Rota de inspeção zona sul');
    await edit.getByRole('button', { name: 'Salvar Alterações', exact: true }).click();
    await toast(page, 'Rota atualizada com sucesso').waitFor();
    const stored = await callApi(server, 'GET', `/routes/${routeId}`, { token: account.token });
    assert.equal(stored.body.data.routeDescription, 'Rota de inspeção zona sul');
    assert.deepEqual(stored.body.data.serviceOrders.map((s) => s.serviceOrderId).sort(), picked.map((o) => o.id).sort());
  });
});
