// What a user reads and names on the main screens, in Chromium against the real API server with a
// working account's data (tinted cards and rows, alerts, typologies of every colour, a route):
// every visible text at 4.5:1 or more against what is painted behind it, and every icon-only
// control with an accessible name and a tooltip. Screens: dashboard, board, table, the details
// dialog (each tab), routes with a route's dialog, settings (each tab), and invoicing with an
// invoiced row among the month's completed orders.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';
import { apiAccount, openSignedInPage } from '../lib/session.mjs';
import { officeDay, seedShowcase } from '../lib/showcase.mjs';
import { iconControlsWithoutTooltip, iconOnlyControls, textContrastOffenders } from '../lib/readability.mjs';

const VIEWPORT = { width: 1366, height: 768 };

let browser;
let server;
let account;

before(async () => {
  [browser, server] = await Promise.all([launchChromium(), startTarvoServer()]);
  account = await apiAccount(server, 'Lúcia Leitura', { tag: 'readability' });
  const { orders } = await seedShowcase(server, account);
  const completed = orders.find((os) => os.status === 'Concluída');
  const marked = await callApi(server, 'POST', `/invoicing/${completed.id}/mark`, { token: account.token, body: {} });
  assert.equal(marked.status, 200, JSON.stringify(marked.body));
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

/** Each screen: how to reach it from a signed-in page, and the part of the page it is. */
const SCREENS = [
  {
    name: 'dashboard',
    async open(page) {
      await page.goto(`${server.url}/dashboard`);
      await page.getByRole('table', { name: 'OS com Alertas' }).waitFor();
      await page.locator('.recharts-surface').first().waitFor();
    },
  },
  {
    name: 'board',
    async open(page) {
      await page.evaluate(() => localStorage.setItem('tarvo-os-view-mode', 'kanban'));
      await page.goto(`${server.url}/service-orders`);
      await page.getByTestId('status-board').locator('[data-os-id]').first().waitFor();
    },
  },
  {
    name: 'table',
    async open(page) {
      await page.evaluate(() => localStorage.setItem('tarvo-os-view-mode', 'table'));
      await page.goto(`${server.url}/service-orders`);
      await page.locator('[data-os-row]').first().waitFor();
    },
  },
  ...['Detalhes', 'Cliente', 'Datas', 'Financeiro'].map((tab) => ({
    name: `details dialog, "${tab}"`,
    root: '[role="dialog"]',
    async open(page) {
      await page.evaluate(() => localStorage.setItem('tarvo-os-view-mode', 'table'));
      await page.goto(`${server.url}/service-orders`);
      // An expired order (tinted row, deadline badge), with an address, coordinates and a phone.
      await page.locator('[data-os-row][data-tint="expired"]').first().getByRole('button', { name: 'Abrir menu' }).click();
      await page.getByRole('menuitem', { name: 'Ver detalhes' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByRole('tab', { name: tab }).click();
      await dialog.getByRole('tabpanel').waitFor();
    },
  })),
  {
    name: 'routes',
    async open(page) {
      await page.goto(`${server.url}/routes`);
      await page.locator('[data-route-id]').first().waitFor();
    },
  },
  {
    name: 'route details dialog',
    root: '[role="dialog"]',
    async open(page) {
      await page.goto(`${server.url}/routes`);
      await page.locator('[data-route-id]').first().click();
      await page.getByRole('dialog').getByText('Ordens de Serviço', { exact: false }).first().waitFor();
    },
  },
  ...[
    ['Sistema', 'system'],
    ['Usuário', 'user'],
    ['Tipologias', 'typologies'],
  ].map(([tab]) => ({
    name: `settings, "${tab}"`,
    async open(page) {
      await page.goto(`${server.url}/settings`);
      await page.getByRole('tab', { name: tab }).click();
      await page.getByRole('tabpanel').waitFor();
      if (tab === 'Tipologias') await page.getByText('A413', { exact: true }).first().waitFor();
    },
  })),
  {
    name: 'invoicing',
    async open(page) {
      await page.goto(`${server.url}/invoicing`);
      // The orders were completed on the server's day, which can sit in the month before the
      // browser's for three hours at a month's turn.
      await page.getByLabel('Mês de referência').selectOption(officeDay(0).slice(0, 7));
      await page.locator('tr[data-os-id][data-invoiced="true"]').waitFor();
    },
  },
];

describe('the main screens can be read and their icon buttons named', () => {
  for (const screen of SCREENS) {
    test(screen.name, async () => {
      const { context, page, pageErrors } = await openSignedInPage(browser, server, account, { viewport: VIEWPORT });
      try {
        await screen.open(page);
        const root = screen.root ?? 'body';
        const offenders = await textContrastOffenders(page, root);
        assert.deepEqual(offenders, [], `texts under 4.5:1 on ${screen.name}:\n${JSON.stringify(offenders, null, 1)}`);

        const controls = await iconOnlyControls(page, root);
        const unnamed = controls.filter((c) => c.name === '').map((c) => c.html);
        assert.deepEqual(unnamed, [], `icon-only controls without a name on ${screen.name}`);
        const untipped = await iconControlsWithoutTooltip(page, controls);
        assert.deepEqual(untipped, [], `icon-only controls without a tooltip on ${screen.name}`);
        assert.deepEqual(pageErrors, []);
      } finally {
        await context.close();
      }
    });
  }
});
