// The dashboard end to end in Chromium against the real API server (browser mode, SQLite in a
// temp folder): the alert table with its order and cut, the hand-over to the service-orders page,
// the quick notes, and the month bar across a year with the figures of each month.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';
import { apiAccount as registerAccount, apiOrder as postOrder, openSignedInPage } from '../lib/session.mjs';

const VIEWPORT = { width: 1600, height: 1000 };
const MONTHS = ['Jan', 'Fev', 'Mar', 'Abr', 'Mai', 'Jun', 'Jul', 'Ago', 'Set', 'Out', 'Nov', 'Dez'];

let browser;

before(async () => {
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
});

const apiAccount = (server, name) => registerAccount(server, name, { tag: 'dashboard' });
const openPage = (server, account) => openSignedInPage(browser, server, account, { viewport: VIEWPORT });
const apiOrder = (server, account, fields) => postOrder(server, account, { value: '100.00', customerAddress: { addressLine1: 'Rua X', city: 'Recife', state: 'PE' }, ...fields });

async function setStatus(server, account, order, status) {
  const r = await callApi(server, 'PATCH', `/os/${order.id}/status`, { token: account.token, body: { status } });
  assert.equal(r.status, 200, JSON.stringify(r.body));
}

/** The office's calendar day (the server counts deadlines at UTC-03:00) moved by `days`. */
function officeDay(days) {
  return new Date(Date.now() - 3 * 3600e3 + days * 86400e3).toISOString().slice(0, 10);
}

const dmy = (iso) => `${iso.slice(8, 10)}/${iso.slice(5, 7)}/${iso.slice(0, 4)}`;
const label = (year, month) => `${MONTHS[month - 1]}/${year}`;
const toast = (page, text) => page.locator('[data-sonner-toast]').getByText(text, { exact: true });
const monthBar = (page) => page.getByRole('toolbar', { name: 'Mês' });

describe('dashboard against the real server', () => {
  let server;
  let context;
  let page;
  let pageErrors;
  let account;

  before(async () => {
    server = await startTarvoServer();
  });
  after(async () => {
    await server?.stop();
  });
  beforeEach(async () => {
    account = await apiAccount(server, 'Otávio Prado');
    ({ context, page, pageErrors } = await openPage(server, account));
  });
  afterEach(async () => {
    await context?.close();
    assert.deepEqual(pageErrors, [], 'the page threw');
  });

  test('twelve alerting orders show as ten, expired first; choosing one opens it on the service-orders page', async () => {
    // Made in a shuffled order, so the table's order is the page's own.
    const plan = [
      ['W1', 3], ['E3', -2], ['D1', 0], ['W2', 2], ['E1', -6], ['W3', 3],
      ['D2', 1], ['E4', -1], ['W4', 2], ['E2', -4], ['D3', 1], ['W5', 3],
    ];
    for (const [identifierNumber, days] of plan) await apiOrder(server, account, { identifierNumber, deadline: officeDay(days) });
    await apiOrder(server, account, { identifierNumber: 'OK1', deadline: officeDay(4) });
    const closed = await apiOrder(server, account, { identifierNumber: 'C1', deadline: officeDay(-9) });
    await setStatus(server, account, closed, 'Concluída');

    await page.goto(`${server.url}/dashboard`);
    const table = page.getByRole('table', { name: 'OS com Alertas' });
    await table.waitFor();
    const rows = table.locator('tbody tr');
    assert.equal(await rows.count(), 10);
    const codes = await rows.locator('td:first-child').allTextContents();
    assert.deepEqual(codes.slice(0, 4), ['E1', 'E2', 'E3', 'E4']);
    assert.deepEqual(codes.slice(4, 7), ['D1', 'D2', 'D3']);
    // Equal deadlines keep the server's order (by id): the two due in two days, then the first of three.
    assert.deepEqual(codes.slice(7), ['W2', 'W4', 'W1']);
    assert.equal(codes.includes('C1') || codes.includes('OK1'), false);
    const first = rows.first().locator('td');
    assert.equal(await first.nth(8).textContent(), 'Vencida');
    assert.equal(await first.nth(9).textContent(), dmy(officeDay(-6)));
    assert.equal(await first.nth(10).textContent(), 'R$\u00a0100,00');
    assert.equal(await first.nth(11).textContent(), '-');
    assert.equal(await rows.nth(4).locator('td').nth(8).textContent(), 'Urgente');
    assert.equal(await rows.nth(9).locator('td').nth(8).textContent(), 'Atenção');
    const badge = first.nth(8).locator('span');
    // The red of "Vencida" (rgb(239 68 68)) in a shade dark enough for its white text.
    const fill = (await badge.evaluate((el) => getComputedStyle(el).backgroundColor)).match(/\d+/g).map(Number);
    assert.ok(fill.every((c, i) => c <= [239, 68, 68][i]) && Math.abs(fill[0] / fill[1] - 239 / 68) < 0.1, `a darker red: ${fill}`);
    const lum = (rgb) => rgb.map((v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)).reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
    assert.ok(1.05 / (lum(fill) + 0.05) >= 4.5, `white reads on ${fill}`);

    await page.getByRole('button', { name: 'Abrir E2' }).click();
    await page.waitForURL((url) => url.pathname === '/service-orders');
    const details = page.getByRole('dialog');
    await details.getByRole('heading', { name: 'E2' }).waitFor();
    // The request is used once: a reload does not open the order again.
    await page.keyboard.press('Escape');
    await details.waitFor({ state: 'detached' });
    await page.reload();
    await page.getByRole('button', { name: 'Nova OS' }).waitFor();
    // The order shows once the list has arrived, which is when a kept request would open it: its
    // dialog, or the backdrop and spinner shown while the dialog's code arrives.
    await page.getByText('E2', { exact: true }).first().waitFor();
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await page.getByLabel('Carregando').count(), 0);
  });

  test('a note with a date and no time is saved at 00:00; one of blanks cannot be saved; a note is removed', async () => {
    await page.goto(`${server.url}/dashboard`);
    const text = page.getByPlaceholder('Nova anotação...');
    await text.waitFor();
    await page.getByText('Sem anotações', { exact: true }).waitFor();
    const save = page.getByRole('button', { name: 'Salvar', exact: true });

    await text.fill('    ');
    assert.equal(await save.isDisabled(), true);
    await text.fill('  Levar a planta do imóvel ');
    await page.getByLabel('Data do lembrete').click();
    const calendar = page.getByRole('dialog');
    const today = new Date();
    const iso = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}-${String(today.getDate()).padStart(2, '0')}`;
    await calendar.getByRole('button', { name: dmy(iso), exact: true }).click();
    await save.click();
    await toast(page, 'Anotação salva!').waitFor();
    assert.equal(await text.inputValue(), '');

    const stored = await callApi(server, 'GET', '/dashboard/notes', { token: account.token });
    assert.equal(stored.body.data.length, 1);
    assert.equal(stored.body.data[0].content, '  Levar a planta do imóvel ');
    assert.equal(stored.body.data[0].alertAt, `${iso}T00:00`);
    const list = page.getByRole('list', { name: 'Anotações' });
    await list.getByText(`${dmy(iso)} 00:00`, { exact: true }).waitFor();

    await list.getByRole('button', { name: 'Remover anotação' }).click();
    await toast(page, 'Anotação removida').waitFor();
    await page.getByText('Sem anotações', { exact: true }).waitFor();
    assert.deepEqual((await callApi(server, 'GET', '/dashboard/notes', { token: account.token })).body.data, []);
  });

  test('the month bar goes back across the new year and on again, each month with its own figures', async () => {
    const now = new Date();
    const year = now.getFullYear();
    const month = now.getMonth() + 1;
    // December of last year: one order of the month, completed then, and an expense.
    const december = await apiOrder(server, account, {
      identifierNumber: 'DEZ-1',
      referenceMonth: `${year - 1}-12`,
      receiveDate: `${year - 1}-12-02`,
      finishDate: `${year - 1}-12-20`,
      value: '1500.10',
      offsetValue: '250.20',
    });
    await setStatus(server, account, december, 'Concluída');
    await server.sqlite(
      `INSERT INTO expenses (user_id, service_order_id, category_id, name, expense_date, amount_cents, created_at, updated_at)
       VALUES (${account.id}, ${december.id}, 1, 'Pedágio', '${year - 1}-12-21', 4550, 0, 0)`,
    );
    // January of this year: one order still open.
    await apiOrder(server, account, { identifierNumber: 'JAN-1', referenceMonth: `${year}-01`, receiveDate: `${year}-01-05`, value: '80.00' });

    await page.goto(`${server.url}/dashboard`);
    await monthBar(page).getByRole('button', { name: label(year, month) }).waitFor();
    // Back to January of this year, then once more into December of the last.
    for (let m = month; m > 1; m -= 1) {
      await monthBar(page).getByRole('button', { name: 'Mês anterior' }).click();
      await monthBar(page).getByRole('button', { name: label(year, m - 1) }).waitFor();
    }
    const total = page.getByRole('region', { name: 'Total de OS' });
    await total.getByText('1', { exact: true }).waitFor();
    assert.equal(await page.getByRole('region', { name: 'Valor a Receber' }).getByText('R$\u00a080,00').count(), 1);

    await monthBar(page).getByRole('button', { name: 'Mês anterior' }).click();
    await monthBar(page).getByRole('button', { name: label(year - 1, 12) }).waitFor();
    await page.getByRole('region', { name: 'Valor Recebido' }).getByText('R$\u00a01.750,30', { exact: true }).waitFor();
    assert.equal(await page.getByRole('region', { name: 'Total de OS' }).getByText('1 concluídas').count(), 1);
    assert.equal(await page.getByRole('region', { name: 'Despesas Totais' }).getByText('R$\u00a045,50', { exact: true }).count(), 1);
    assert.equal(await page.getByRole('region', { name: 'Valor a Receber' }).getByText('R$\u00a00,00', { exact: true }).count(), 1);

    await monthBar(page).getByRole('button', { name: 'Mês seguinte' }).click();
    await monthBar(page).getByRole('button', { name: label(year, 1) }).waitFor();
    await page.getByRole('region', { name: 'Valor a Receber' }).getByText('R$\u00a080,00', { exact: true }).waitFor();

    // The list: 24 months around the clock's, the chosen one marked; choosing closes it.
    await monthBar(page).getByRole('button', { name: label(year, 1) }).click();
    const items = page.getByRole('menuitemradio');
    await items.first().waitFor();
    assert.equal(await items.count(), 24);
    const back = new Date(year, month - 1 - 11, 1);
    assert.equal(await items.first().textContent(), label(back.getFullYear(), back.getMonth() + 1));
    assert.equal(await items.nth(11).textContent(), label(year, month));
    await page.getByRole('menuitemradio', { name: label(year, month) }).click();
    await monthBar(page).getByRole('button', { name: label(year, month) }).waitFor();
    assert.equal(await page.getByRole('menuitemradio').count(), 0);
  });

  test('the chart tooltips read Portuguese in the theme colours; a month change keeps the page', async () => {
    const now = new Date();
    const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}`;
    await apiOrder(server, account, { identifierNumber: 'TIP-1', referenceMonth: month, receiveDate: `${month}-01` });
    await page.goto(`${server.url}/dashboard`);

    const barChart = page.getByRole('region', { name: 'OS por Mês' });
    const bar = barChart.locator('.recharts-bar-rectangle path').last();
    await bar.waitFor();
    await bar.hover();
    const barTip = barChart.locator('.recharts-default-tooltip');
    await barTip.waitFor();
    assert.match(await barTip.innerText(), /OS: 1/); // no space before the colon
    assert.doesNotMatch(await barTip.innerText(), /count/);
    // The theme's popover colours, which are the cards' own: no white box with white text.
    const colours = (el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).color];
    const cardColours = await barChart.evaluate(colours);
    assert.deepEqual(await barTip.evaluate(colours), cardColours);

    const lineChart = page.getByRole('region', { name: 'Faturamento x Despesas' });
    // The chart follows the pointer over its plot: sweep from the plot's left edge to the axis's
    // last month as a hand would, then read the tooltip of the month under the pointer.
    const plot = await lineChart.locator('.recharts-cartesian-grid').boundingBox();
    const lastTick = lineChart.locator('.recharts-xAxis-tick-labels .recharts-cartesian-axis-tick-value').last();
    const tick = await lastTick.boundingBox();
    assert.ok(plot && tick, 'the plot and its axis are drawn');
    const y = plot.y + plot.height / 2;
    await page.mouse.move(plot.x + 2, y);
    await page.mouse.move(tick.x + tick.width / 2, y, { steps: 10 });
    const lineTip = lineChart.locator('.recharts-default-tooltip');
    await lineTip.waitFor();
    // The axis shows the month's digits; the tooltip names it, with its year ("Jul/2026").
    const tipLabel = await lineTip.locator('.recharts-tooltip-label').innerText();
    const names = ['Jan', 'Fev', 'Mar', 'Abr', 'Mai', 'Jun', 'Jul', 'Ago', 'Set', 'Out', 'Nov', 'Dez'];
    const axisMonth = Number(await lastTick.textContent());
    assert.match(tipLabel, new RegExp(`^${names[axisMonth - 1]}/\\d{4}$`), `tooltip title "${tipLabel}" for axis month ${axisMonth}`);
    assert.match(await lineTip.innerText(), /Faturamento: R\$/);
    assert.doesNotMatch(await lineTip.innerText(), / :/);
    assert.deepEqual(await lineTip.evaluate(colours), cardColours);

    // Another month: the page stays (heading, month bar, notes); the figures reload in place.
    await monthBar(page).getByRole('button', { name: 'Mês anterior' }).click();
    assert.equal(await page.getByRole('heading', { name: 'Dashboard', exact: true }).count(), 1);
    assert.equal(await page.getByText('Anotações Rápidas', { exact: true }).count(), 1);
    assert.equal(await monthBar(page).count(), 1);
    await page.getByRole('region', { name: 'Total de OS' }).getByText('0', { exact: true }).waitFor();
  });
});
