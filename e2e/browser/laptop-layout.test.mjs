// The service-orders page on common laptop screens (1366×768 and 1280×800) in Chromium against the
// real API server: at least five board columns in full view on both, and at 1366 px the whole
// table, money, deadline and row menu included, without scrolling sideways.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { startTarvoServer } from '../lib/server.mjs';
import { apiAccount, apiOrder, openSignedInPage } from '../lib/session.mjs';

let browser;
let server;
let account;

before(async () => {
  [browser, server] = await Promise.all([launchChromium(), startTarvoServer()]);
  account = await apiAccount(server, 'Lúcia Notebook', { tag: 'laptop' });
  // Realistic lengths: long streets, a city of four words, money and dates in every row.
  for (let i = 1; i <= 10; i += 1) {
    await apiOrder(server, account, {
      identifierNumber: `8041.2024.00${String(i).padStart(2, '0')}`,
      number: `2024/03-00${i}`,
      typologyId: 1,
      customer: `Cliente Número ${i} da Silva`,
      value: '12500.00',
      offsetValue: '250.50',
      receiveDate: '2026-12-01',
      deadline: `2027-01-${String(i).padStart(2, '0')}`,
      customerAddress: {
        addressLine1: `Avenida Brigadeiro Faria Lima ${i}`,
        number: '1234',
        neighborhood: 'Jardim Paulistano',
        city: 'São José dos Campos',
        state: 'SP',
        zipCode: '01415-000',
      },
    });
  }
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const inView = (box, viewport) => box && box.x >= 0 && box.x + box.width <= viewport.width + 0.5;

describe('the service-orders page on a laptop', () => {
  for (const viewport of [
    { width: 1366, height: 768 },
    { width: 1280, height: 800 },
  ]) {
    test(`${viewport.width}×${viewport.height}: five board columns in full view${viewport.width >= 1366 ? ' and the whole table' : ''}`, async () => {
      const { context, page, pageErrors } = await openSignedInPage(browser, server, account, { viewport });
      await page.evaluate(() => localStorage.setItem('tarvo-os-view-mode', 'kanban'));
      await page.goto(`${server.url}/service-orders`);
      await page.getByTestId('status-board').locator('[data-os-id]').first().waitFor();
      const columns = page.getByTestId('status-board').locator('[data-status]');
      assert.equal(await columns.count(), 7);
      let whole = 0;
      for (const box of await Promise.all((await columns.all()).map((c) => c.boundingBox()))) if (inView(box, viewport)) whole += 1;
      assert.ok(whole >= 5, `${whole} columns in full view`);

      // At 1280 px the table still scrolls sideways by about a tenth of its width.
      if (viewport.width < 1366) {
        await context.close();
        assert.deepEqual(pageErrors, []);
        return;
      }
      await page.getByRole('button', { name: 'Tabela', exact: true }).click();
      await page.locator('[data-os-row]').first().waitFor();
      const scroller = page.getByTestId('os-table').locator('table').locator('..');
      const [scrollWidth, clientWidth] = await scroller.evaluate((el) => [el.scrollWidth, el.clientWidth]);
      assert.ok(scrollWidth <= clientWidth, `the table scrolls sideways: ${scrollWidth} > ${clientWidth}`);
      for (const header of ['Valor', 'Desloc.', 'Prazo']) {
        const box = await page.getByRole('columnheader', { name: header, exact: true }).boundingBox();
        assert.ok(inView(box, viewport), `"${header}" in view`);
      }
      const menus = page.getByRole('button', { name: 'Abrir menu' });
      assert.equal(await menus.count(), 10);
      assert.ok(inView(await menus.first().boundingBox(), viewport), 'the row menu in view');
      await context.close();
      assert.deepEqual(pageErrors, []);
    });
  }
});
