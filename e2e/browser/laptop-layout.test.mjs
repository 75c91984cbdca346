// The service-orders page and the dashboard on common laptop screens (1366×768 and 1280×800) in
// Chromium against the real API server: at least five board columns in full view on both, the
// whole table, money, deadline and row menu included, without scrolling sideways and without
// clipping a value or breaking a word, and the dashboard's alert rows whole, open button included.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';
import { apiAccount, apiOrder, openSignedInPage } from '../lib/session.mjs';
import { seedShowcase } from '../lib/showcase.mjs';

let browser;
let server;
let account;

// The first order's street is long.
const LONG_STREET = 'Avenida Presidente Juscelino Kubitschek de Oliveira';
const STREETS = { 1: LONG_STREET };

before(async () => {
  [browser, server] = await Promise.all([launchChromium(), startTarvoServer()]);
  account = await apiAccount(server, 'Lúcia Notebook', { tag: 'laptop' });
  // Realistic lengths: long streets and neighbourhoods, a city of four words, money and dates in
  // every row, and the widest statuses.
  const statuses = ['Assinatura Pendente', 'Em Andamento', 'Concluída'];
  for (let i = 1; i <= 10; i += 1) {
    const os = await apiOrder(server, account, {
      identifierNumber: `8041.2024.00${String(i).padStart(2, '0')}`,
      number: `2024/03-00${i}`,
      typologyId: 1,
      customer: `Cliente Número ${i} da Silva`,
      value: i === 1 ? '125000.00' : '12500.00',
      offsetValue: '1250.50',
      receiveDate: '2026-12-01',
      deadline: `2027-01-${String(i).padStart(2, '0')}`,
      customerAddress: {
        addressLine1: STREETS[i] ?? `Avenida Brigadeiro Faria Lima ${i}`,
        number: '12345',
        neighborhood: i === 1 ? 'Jardim Botânico da Lagoa Rodrigo de Freitas' : i === 2 ? 'Funcionários' : 'Jardim Paulistano',
        city: 'São José dos Campos',
        state: 'SP',
        zipCode: '01415-000',
        latitude: '-23.1791',
        longitude: '-45.8872',
      },
    });
    if (i <= statuses.length) {
      const moved = await callApi(server, 'PATCH', `/os/${os.id}/status`, { token: account.token, body: { status: statuses[i - 1] } });
      assert.equal(moved.status, 200, JSON.stringify(moved.body));
    }
  }
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const inView = (box, viewport) => box && box.x >= 0 && box.x + box.width <= viewport.width + 0.5;

/**
 * Whether an element's text is laid out with a line break inside a word or number: walks the
 * characters of every text node inside it and reports a letter or digit that starts a new line
 * right after another letter or digit ("Funcionári / os", "125.000,0 / 0"); a break after a
 * space or a separator such as "." or "/" is fine. Runs in the page.
 */
function brokenInsideAWord(element) {
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  const wordChar = /[\p{L}\p{N}]/u;
  let lastTop = null;
  let lastChar = ' ';
  for (let text = walker.nextNode(); text; text = walker.nextNode()) {
    for (let i = 0; i < text.length; i += 1) {
      range.setStart(text, i);
      range.setEnd(text, i + 1);
      const box = range.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) {
        // Hidden by the two-line cut, or a space removed at the end of a line: a line that
        // starts after such a space starts a new word.
        if (/\s/.test(text.data[i])) lastChar = ' ';
        continue;
      }
      const top = Math.round(box.top);
      if (lastTop !== null && top > lastTop + 2 && wordChar.test(lastChar) && wordChar.test(text.data[i])) return true;
      lastTop = top;
      lastChar = text.data[i];
    }
  }
  return false;
}

describe('the service-orders page on a laptop', () => {
  for (const viewport of [
    { width: 1366, height: 768 },
    { width: 1280, height: 800 },
  ]) {
    test(`${viewport.width}×${viewport.height}: five board columns in full view and the whole table`, async () => {
      const { context, page, pageErrors } = await openSignedInPage(browser, server, account, { viewport });
      await page.evaluate(() => localStorage.setItem('tarvo-os-view-mode', 'kanban'));
      await page.goto(`${server.url}/service-orders`);
      await page.getByTestId('status-board').locator('[data-os-id]').first().waitFor();
      const columns = page.getByTestId('status-board').locator('[data-status]');
      assert.equal(await columns.count(), 7);
      let whole = 0;
      for (const box of await Promise.all((await columns.all()).map((c) => c.boundingBox()))) if (inView(box, viewport)) whole += 1;
      assert.ok(whole >= 5, `${whole} columns in full view`);

      await page.getByRole('button', { name: 'Tabela', exact: true }).click();
      await page.locator('[data-os-row]').first().waitFor();
      const scroller = page.getByTestId('os-table').locator('table').locator('..');
      const [scrollWidth, clientWidth] = await scroller.evaluate((el) => [el.scrollWidth, el.clientWidth]);
      assert.ok(scrollWidth <= clientWidth, `the table scrolls sideways: ${scrollWidth} > ${clientWidth}`);
      for (const header of ['Valor', 'Desloc.', 'Prazo']) {
        const box = await page.getByRole('columnheader', { name: header, exact: true }).boundingBox();
        assert.ok(inView(box, viewport), `"${header}" in view`);
      }
      // No header or cell hides part of its text (cells clip what overflows them); the long street
      // is cut on screen but whole in its title.
      const clipped = await page
        .getByTestId('os-table')
        .locator('th, [data-os-row] td')
        .evaluateAll((cells) => cells.filter((td) => td.scrollWidth > td.clientWidth).map((td) => td.textContent));
      assert.deepEqual(clipped, []);
      // Cells break between words, never inside a word or a number ("Funcionári / os").
      await page.evaluate(`globalThis.brokenInsideAWord = ${brokenInsideAWord}`);
      const midWord = await page.getByTestId('os-table').locator('[data-os-row] td').evaluateAll((cells) =>
        cells.filter((td) => globalThis.brokenInsideAWord(td)).map((td) => td.textContent),
      );
      assert.deepEqual(midWord, []);
      assert.equal(await page.locator('[data-os-row]').getByTitle(LONG_STREET, { exact: true }).count(), 1);
      const menus = page.getByRole('button', { name: 'Abrir menu' });
      assert.equal(await menus.count(), 10);
      assert.ok(inView(await menus.first().boundingBox(), viewport), 'the row menu in view');
      await context.close();
      assert.deepEqual(pageErrors, []);
    });
  }
});

describe('the dashboard on a laptop', () => {
  let showcase;
  before(async () => {
    showcase = await apiAccount(server, 'Lúcia Alertas', { tag: 'laptop-alerts' });
    await seedShowcase(server, showcase);
  });

  for (const viewport of [
    { width: 1366, height: 768 },
    { width: 1280, height: 800 },
  ]) {
    test(`${viewport.width}×${viewport.height}: five or more alert rows whole, money and open button included, no sideways scroll`, async () => {
      const { context, page, pageErrors } = await openSignedInPage(browser, server, showcase, { viewport });
      await page.goto(`${server.url}/dashboard`);
      const table = page.getByRole('table', { name: 'OS com Alertas' });
      await table.waitFor();
      const rows = table.locator('tbody tr');
      assert.ok((await rows.count()) >= 5, `${await rows.count()} alert rows`);
      const [scrollWidth, clientWidth] = await table.locator('..').evaluate((el) => [el.scrollWidth, el.clientWidth]);
      assert.ok(scrollWidth <= clientWidth, `the alerts scroll sideways: ${scrollWidth} > ${clientWidth}`);
      const card = await table.locator('..').boundingBox();
      const inCard = (box) => box && box.x >= card.x - 0.5 && box.x + box.width <= card.x + card.width + 0.5;
      for (const header of ['Valor', 'Desloc.', 'Vencimento']) {
        assert.ok(inCard(await table.getByRole('columnheader', { name: header, exact: true }).boundingBox()), `"${header}" whole`);
      }
      const open = table.getByRole('button', { name: /^Abrir / });
      assert.equal(await open.count(), await rows.count());
      for (const button of await open.all()) assert.ok(inCard(await button.boundingBox()), 'an open button in the card');
      // Money and the other cells show whole (only the customer and street are cut, whole in their title).
      const clipped = await table
        .locator('th, td:not([title])')
        .evaluateAll((cells) => cells.filter((c) => c.scrollWidth > c.clientWidth + 1).map((c) => c.textContent));
      assert.deepEqual(clipped, []);
      const money = await rows.first().locator('td').nth(10).innerText();
      assert.match(money.replace(/\s+/g, ' '), /^R\$ [\d.]+,\d{2}$/);
      await context.close();
      assert.deepEqual(pageErrors, []);
    });
  }
});
