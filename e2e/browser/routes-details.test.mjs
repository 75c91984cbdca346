// A route's details end to end in Chromium against the real API server, with the routing
// matrix and the map tiles faked on loopback: stops confirmed one by one and all at once, a stop
// moved up (the server's order changes, arrival times follow the matrix, or 50 km/h when it is
// down), a stop added and removed, route expenses with their total, the route confirmed, its
// map, finalized (only "Fechar" remains), and a draft deleted.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { startFakeOrs } from '../lib/fake-ors.mjs';
import { startFakeTiles } from '../lib/fake-tiles.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';
import { apiAccount, apiOrder as postOrder, openSignedInPage } from '../lib/session.mjs';

const VIEWPORT = { width: 1600, height: 1100 };
const LEG_MINUTES = 10;

let browser;
let ors;
let tiles;

before(async () => {
  browser = await launchChromium();
  ors = await startFakeOrs({ legMinutes: () => LEG_MINUTES });
  tiles = await startFakeTiles();
});

after(async () => {
  await browser?.close();
  await ors?.close();
  await tiles?.close();
});

const toast = (page, text) => page.locator('[data-sonner-toast]').getByText(text, { exact: true });
const POINTS = [
  [-19.92, -43.94],
  [-19.95, -43.9],
  [-19.88, -43.99],
  [-19.9, -43.92],
];

let orders = 0;
const apiOrder = (server, account, [lat, lon], fields = {}) => {
  orders += 1;
  return postOrder(server, account, {
    typologyId: 2,
    value: '1000.00',
    deadline: '2099-12-31',
    customer: `Cliente ${orders}`,
    identifierNumber: `ID-${orders}`,
    customerPhone: '(31) 98888-7777',
    latitude: String(lat),
    longitude: String(lon),
    customerAddress: { addressLine1: `Rua ${orders}`, number: String(orders), neighborhood: 'Centro' },
    ...fields,
  });
};

async function apiRoute(server, account, ids) {
  const { status, body } = await callApi(server, 'POST', '/routes', {
    token: account.token,
    body: { startDate: '2030-05-06', startTime: '08:00', endTime: '18:00', visitDurationMinutes: 30, useUserAddress: false, serviceOrderIds: ids, optimizedOrder: true },
  });
  assert.equal(status, 201, JSON.stringify(body));
  return body.data;
}

const plannedArrivals = async (server, account, id) =>
  (await callApi(server, 'GET', `/routes/${id}`, { token: account.token })).body.data.serviceOrders.map((s) => `Chegada: ${s.plannedVisitTime}`);

const stopIds = async (server, account, id) =>
  (await callApi(server, 'GET', `/routes/${id}`, { token: account.token })).body.data.serviceOrders.map((s) => s.serviceOrderId);

describe('route details against the real server', () => {
  let server;
  let context;
  let page;
  let pageErrors;
  let account;
  let requests;

  before(async () => {
    server = await startTarvoServer();
  });
  after(async () => {
    await server?.stop();
  });
  beforeEach(async () => {
    ors.setDown(false);
    account = await apiAccount(server, 'Rita Engenheira', { tag: 'route-details' });
    ({ context, page, pageErrors } = await openSignedInPage(browser, server, account, {
      viewport: VIEWPORT,
      prepare: async (c) => {
        await ors.serve(c);
        await tiles.serve(c);
      },
    }));
    requests = [];
    page.on('request', (r) => requests.push(`${r.method()} ${new URL(r.url()).pathname}`));
  });
  afterEach(async () => {
    await context?.close();
    assert.deepEqual(pageErrors, []);
  });

  async function openDetails(route) {
    await page.goto(`${server.url}/routes`);
    await page.locator(`[data-route-id="${route.id}"]`).click();
    const dialog = page.getByRole('dialog', { name: /^Rota: 06\/05\/2030/ });
    await dialog.getByText('Detalhes da rota planejada', { exact: true }).waitFor();
    return dialog;
  }
  const rows = (dialog) => dialog.locator('[data-stop-os]');
  const arrivalTexts = async (dialog) => {
    await dialog.page().waitForFunction(() => !document.body.textContent.includes('Calculando...'));
    return dialog.locator('[data-field="arrival"]').allInnerTexts();
  };

  test('confirms, reorders, adds and removes stops, records expenses, confirms, maps and finalizes a route', async () => {
    const made = [];
    for (const p of POINTS) made.push(await apiOrder(server, account, p));
    const [a, b, c, extra] = made;
    const route = await apiRoute(server, account, [a.id, b.id, c.id]);
    const dialog = await openDetails(route);
    await dialog.getByText('Rascunho', { exact: true }).first().waitFor();
    await dialog.getByText('3 OS', { exact: true }).waitFor();

    let order = await stopIds(server, account, route.id);
    assert.deepEqual(await rows(dialog).evaluateAll((els) => els.map((e) => Number(e.dataset.stopOs))), order);
    // The arrivals are the server's plan: the times the customers are told.
    assert.deepEqual(await arrivalTexts(dialog), await plannedArrivals(server, account, route.id));
    assert.equal(ors.matrixRequests().length, 0);

    // With no stop confirmed the button is enabled and only tells what is missing.
    const confirmRoute = dialog.getByRole('button', { name: 'Confirmar (0/3)', exact: true });
    assert.equal(await confirmRoute.isDisabled(), false);
    await confirmRoute.click();
    await toast(page, 'Confirme todas as OS antes de confirmar a rota').waitFor();
    assert.equal(requests.filter((r) => r.endsWith('/confirm')).length, 0);

    await rows(dialog).first().getByRole('button', { name: 'Clique para confirmar' }).click();
    await toast(page, 'OS confirmada').waitFor();
    await dialog.getByRole('button', { name: 'Confirmar (1/3)', exact: true }).waitFor();
    assert.equal(await dialog.getByRole('button', { name: 'Confirmar (1/3)', exact: true }).isDisabled(), true);

    // The second stop moved up: the whole list goes to the server, and the times follow.
    assert.equal(await rows(dialog).first().getByRole('button', { name: 'Mover para cima' }).isDisabled(), true);
    ors.setDown(true);
    const reordered = page.waitForRequest((r) => r.url().endsWith(`/api/routes/${route.id}/reorder`));
    await rows(dialog).nth(1).getByRole('button', { name: 'Mover para cima' }).click();
    const expected = [order[1], order[0], order[2]];
    assert.deepEqual(JSON.parse((await reordered).postData()), { serviceOrderIds: expected });
    await toast(page, 'Ordem atualizada').waitFor();
    await page.waitForFunction(
      (ids) => JSON.stringify([...document.querySelectorAll('[data-stop-os]')].map((e) => Number(e.dataset.stopOs))) === JSON.stringify(ids),
      expected,
    );
    order = await stopIds(server, account, route.id);
    assert.deepEqual(order, expected);
    // The times follow the new order, as the server planned it.
    const planned = await plannedArrivals(server, account, route.id);
    await page.waitForFunction(
      (texts) => JSON.stringify([...document.querySelectorAll('[data-field="arrival"]')].map((e) => e.textContent)) === JSON.stringify(texts),
      planned,
    );
    ors.setDown(false);

    // A stop added through the picker, then removed.
    await dialog.getByRole('button', { name: 'Adicionar OS', exact: true }).click();
    const picker = page.getByRole('dialog', { name: 'Selecionar OS para Rota' });
    for (const o of [a, b, c]) assert.equal(await picker.locator(`[data-picker-os="${o.id}"]`).count(), 0);
    await picker.locator(`[data-picker-os="${extra.id}"]`).click();
    await picker.getByRole('button', { name: 'Adicionar à Rota', exact: true }).click();
    await toast(page, '1 OS adicionada(s) à rota').waitFor();
    await dialog.getByText('4 OS', { exact: true }).waitFor();
    await dialog.locator(`[data-stop-os="${extra.id}"]`).getByRole('button', { name: 'Remover da rota' }).click();
    await toast(page, 'OS removida da rota').waitFor();
    await dialog.getByText('3 OS', { exact: true }).waitFor();
    assert.equal((await stopIds(server, account, route.id)).includes(extra.id), false);

    // Expenses on the route, with their total.
    const expenses = dialog.getByRole('region', { name: 'Despesas da Rota' });
    await expenses.getByText('Nenhuma despesa cadastrada para esta rota.', { exact: true }).waitFor();
    await dialog.getByRole('button', { name: 'Adicionar Despesa', exact: true }).click();
    let form = page.getByRole('dialog', { name: 'Adicionar Despesa' });
    await form.getByPlaceholder('Nome da despesa').fill('Pedágio');
    await form.getByLabel('Categoria').selectOption({ index: 1 });
    await form.getByPlaceholder('0,00').pressSequentially('1250');
    await form.getByRole('button', { name: 'Salvar' }).click();
    await toast(page, 'Despesa adicionada com sucesso!').waitFor();
    await expenses.getByText('Pedágio', { exact: true }).waitFor();
    const total = expenses.locator('[data-field="expenses-total"]');
    await page.waitForFunction(() => document.querySelector('[data-field="expenses-total"]')?.textContent === 'R$\u00a012,50');
    await expenses.getByRole('button', { name: 'Editar despesa' }).click();
    form = page.getByRole('dialog', { name: 'Editar Despesa' });
    await form.getByPlaceholder('0,00').fill('');
    await form.getByPlaceholder('0,00').pressSequentially('100075');
    await form.getByRole('button', { name: 'Atualizar' }).click();
    await toast(page, 'Despesa atualizada com sucesso!').waitFor();
    await page.waitForFunction(() => document.querySelector('[data-field="expenses-total"]')?.textContent === 'R$\u00a01.000,75');
    const listed = (await callApi(server, 'GET', `/routes/${route.id}/expenses`, { token: account.token })).body.data;
    assert.deepEqual(listed.map((e) => [e.name, e.amountSpent, e.routeId]), [['Pedágio', '1000.75', route.id]]);
    await expenses.getByRole('button', { name: 'Remover despesa' }).click();
    const remove = page.getByRole('dialog', { name: 'Remover Despesa' });
    await remove.getByRole('button', { name: 'Remover' }).click();
    await toast(page, 'Despesa removida com sucesso!').waitFor();
    await total.waitFor({ state: 'detached' });

    // Confirm every stop, then the route.
    await dialog.getByRole('button', { name: 'Confirmar Todas', exact: true }).click();
    await toast(page, 'Todas as OS confirmadas!').waitFor();
    await dialog.getByRole('button', { name: 'Todas Confirmadas', exact: true }).waitFor();
    await dialog.getByRole('button', { name: 'Confirmar Rota', exact: true }).click();
    await toast(page, 'Rota confirmada com sucesso!').waitFor();
    await dialog.getByText('Confirmada', { exact: true }).first().waitFor();

    // The map: legend, three numbered markers in their colours, tiles from the fake.
    await dialog.getByRole('button', { name: 'Ver Trajeto', exact: true }).click();
    const map = page.getByRole('dialog', { name: 'Ver Trajeto' });
    await map.locator('.route-map-marker').nth(2).waitFor();
    assert.equal(await map.locator('.route-map-marker').count(), 3);
    assert.deepEqual(await map.locator('[data-legend-point] [data-color]').evaluateAll((els) => els.map((e) => e.dataset.color)), ['#3B82F6', '#F97316', '#22C55E']);
    const markerColors = await map.locator('.route-map-marker > div').evaluateAll((els) => els.map((e) => getComputedStyle(e).backgroundColor));
    assert.deepEqual(markerColors, ['rgb(59, 130, 246)', 'rgb(249, 115, 22)', 'rgb(34, 197, 94)']);
    await page.waitForFunction(() => document.querySelectorAll('.leaflet-tile-loaded').length > 0);
    assert.ok(tiles.tiles.length > 0, 'the tile fake was asked for tiles');
    await map.getByRole('button', { name: 'Fechar' }).click();

    // Finalized: the map and "Fechar" remain.
    await dialog.getByRole('button', { name: 'Finalizar Rota', exact: true }).click();
    await toast(page, 'Rota finalizada com sucesso!').waitFor();
    await dialog.getByText('Concluída', { exact: true }).first().waitFor();
    const buttons = await dialog.getByRole('button').allInnerTexts();
    assert.deepEqual(buttons.map((t) => t.trim()).filter((t) => t !== ''), ['Ver Trajeto', 'Fechar']);
    assert.equal(await dialog.getByRole('button', { name: 'Clique para confirmar' }).count(), 0);
  });

  test("a draft route's stop is messaged on WhatsApp with the user's template filled in", async () => {
    const saved = await callApi(server, 'PUT', '/settings', {
      token: account.token,
      body: { companyName: 'Vistorias Lima', whatsappMessage: '{NOME_CLIENTE}: {NOME_RT} da {EMPRESA}, dia {DATA} às {HORARIO}, em {ENDERECO}. {EMPRESA}' },
    });
    assert.equal(saved.status, 200, JSON.stringify(saved.body));
    const o = await apiOrder(server, account, POINTS[0], { customer: 'Sônia Prado' });
    const route = await apiRoute(server, account, [o.id]);
    const stop = (await callApi(server, 'GET', `/routes/${route.id}`, { token: account.token })).body.data.serviceOrders[0];
    const opened = [];
    await context.route(/wa\.me/, (r) => {
      opened.push(r.request().url());
      return r.fulfill({ status: 200, contentType: 'text/html', body: '<p>ok</p>' });
    });

    const dialog = await openDetails(route);
    const popup = context.waitForEvent('page');
    await rows(dialog).first().getByRole('button', { name: 'Contatar no WhatsApp' }).click();
    await (await popup).waitForLoadState();
    assert.equal(opened.length, 1);
    const link = new URL(opened[0]);
    assert.equal(link.pathname, '/5531988887777');
    const time = stop.plannedVisitTime ?? '08:00';
    assert.equal(
      link.searchParams.get('text'),
      `Sônia Prado: Rita Engenheira da Vistorias Lima, dia 06/05/2030 às ${time}, em Rua ${orders}, ${orders} - Centro. Vistorias Lima`,
    );
    // Spaces travel as %20, never as "+".
    assert.ok(!link.search.includes('+') && link.search.includes('S%C3%B4nia%20Prado'), link.search);
  });

  test('a draft route is deleted after the question, its orders free again', async () => {
    const o = await apiOrder(server, account, POINTS[0]);
    const route = await apiRoute(server, account, [o.id]);
    const dialog = await openDetails(route);
    await dialog.getByRole('button', { name: 'Excluir', exact: true }).click();
    const question = page.getByRole('dialog', { name: 'Excluir Rota?' });
    await question.getByText('Esta ação não pode ser desfeita. A rota e todas as ordens de serviço associadas serão removidas.', { exact: true }).waitFor();
    await question.getByRole('button', { name: 'Excluir', exact: true }).click();
    await toast(page, 'Rota excluída!').waitFor();
    await dialog.waitFor({ state: 'detached' });
    await page.getByText('Nenhuma rota criada', { exact: true }).waitFor();
    assert.equal((await callApi(server, 'GET', `/routes/${route.id}`, { token: account.token })).status, 404);
    assert.equal((await callApi(server, 'GET', `/os/${o.id}`, { token: account.token })).body.data.routeId ?? null, null);
  });
});
