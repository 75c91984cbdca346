// The table view of the service-orders page end to end in Chromium against the real API server:
// paging by ten with its footer, the search over stored values (1500 finds 1500.00, "conclu"
// finds "Concluída"), a pause from the row menu of the second page bringing the table back to the
// first, and the details view opened from a row.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';
import { apiAccount as registerAccount, openSignedInPage } from '../lib/session.mjs';

const VIEWPORT = { width: 2560, height: 1400 };

let browser;

before(async () => {
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
});

const apiAccount = (server, name) => registerAccount(server, name, { tag: 'table' });
const openPage = (server, account) => openSignedInPage(browser, server, account, { viewport: VIEWPORT });

const toast = (page, text) => page.locator('[data-sonner-toast]').getByText(text, { exact: true });
const rowLabels = (page) => page.locator('[data-os-row] td:first-child').allInnerTexts();

describe('table view against the real server', () => {
  let server;
  let context;
  let page;
  let pageErrors;
  let account;
  let orders;

  before(async () => {
    server = await startTarvoServer();
  });
  after(async () => {
    await server?.stop();
  });
  beforeEach(async () => {
    account = await apiAccount(server, 'Tereza Souza');
    ({ context, page, pageErrors } = await openPage(server, account));
    // Eleven orders, most urgent first by their deadlines: the last one lands on the second page.
    orders = [];
    for (let i = 1; i <= 11; i += 1) {
      const { status, body } = await callApi(server, 'POST', '/os', {
        token: account.token,
        body: {
          identifierNumber: `T-${String(i).padStart(2, '0')}`,
          typologyId: 1,
          value: i === 4 ? '1500.00' : '150.00',
          offsetValue: '0.00',
          deadline: `2099-01-${String(i).padStart(2, '0')}`,
          customerAddress: { addressLine1: `Rua ${i}`, city: 'Recife', state: 'PE' },
        },
      });
      assert.equal(status, 201, JSON.stringify(body));
      orders.push(body.data);
    }
    for (const i of [2, 7]) {
      const r = await callApi(server, 'PATCH', `/os/${orders[i - 1].id}/status`, { token: account.token, body: { status: 'Concluída' } });
      assert.equal(r.status, 200, JSON.stringify(r.body));
    }
    await page.goto(`${server.url}/service-orders`);
    await page.getByRole('button', { name: 'Tabela' }).click();
    await page.getByTestId('os-table').waitFor();
  });
  afterEach(async () => {
    await context?.close();
    assert.deepEqual(pageErrors, [], 'the page threw');
  });

  test('pages by ten and searches the stored values', async () => {
    await page.getByText('Mostrando 1 a 10 de 11 OS(s)').waitFor();
    await page.getByText('Pagina 1 de 2').waitFor();
    assert.equal((await rowLabels(page)).length, 10);
    assert.ok(await page.getByRole('button', { name: 'Página anterior' }).isDisabled());
    await page.getByRole('button', { name: 'Próxima página' }).click();
    await page.getByText('Mostrando 11 a 11 de 11 OS(s)').waitFor();
    await page.getByText('Pagina 2 de 2').waitFor();
    assert.deepEqual(await rowLabels(page), ['T-11']);
    assert.ok(await page.getByRole('button', { name: 'Última página' }).isDisabled());

    const search = page.getByPlaceholder('Buscar...');
    await search.fill('1500');
    await page.getByText('Mostrando 1 a 1 de 1 OS(s)').waitFor();
    assert.deepEqual(await rowLabels(page), ['T-04']);
    assert.equal(await page.locator('[data-os-row] td').filter({ hasText: 'R$ 1.500,00' }).count(), 1);

    await search.fill('conclu');
    await page.getByText('Mostrando 1 a 2 de 2 OS(s)').waitFor();
    assert.deepEqual((await rowLabels(page)).sort(), ['T-02', 'T-07']);

    await search.fill('R$ 1.500');
    await page.getByText('Nenhuma OS encontrada.').waitFor();
    await search.fill('');
    await page.getByText('Mostrando 1 a 10 de 11 OS(s)').waitFor();
  });

  test('a pause from the second page brings the table back to the first; details open from the row menu', async () => {
    await page.getByRole('button', { name: 'Próxima página' }).click();
    await page.getByText('Pagina 2 de 2').waitFor();
    const row = page.locator(`[data-os-row="${orders[10].id}"]`);
    await row.getByRole('button', { name: 'Abrir menu' }).click();
    await page.getByRole('menuitem', { name: 'Pausar Prazo' }).click();
    await toast(page, 'Prazo pausado com sucesso').waitFor();
    await page.getByText('Pagina 1 de 2').waitFor();
    await page.getByText('Mostrando 1 a 10 de 11 OS(s)').waitFor();
    const { body } = await callApi(server, 'GET', `/os/${orders[10].id}`, { token: account.token });
    assert.notEqual(body.data.deadlinePausedAt, null);
    assert.equal(body.data.status, 'Recebida');

    await page.getByRole('button', { name: 'Próxima página' }).click();
    await row.getByRole('button', { name: 'Abrir menu' }).click();
    await page.getByRole('menuitem', { name: 'Retomar Prazo' }).waitFor();
    await page.getByRole('menuitem', { name: 'Ver detalhes' }).click();
    const dialog = page.getByRole('dialog', { name: 'T-11', exact: true });
    await dialog.getByText('Prazo Pausado', { exact: true }).waitFor();
    await dialog.getByRole('button', { name: 'Retomar' }).waitFor();
  });
});
