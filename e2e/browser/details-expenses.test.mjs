// The details view of a service order end to end in Chromium against the real API server
// (browser mode, SQLite in a temp folder): pausing and resuming its deadline (the pause's length
// moved back in the database so the effective deadline grows), the location dialog and the
// WhatsApp buttons, expenses added, edited and removed with their total (a route's expense
// listed and counted but not editable), completing an order and deleting one.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';
import { apiAccount as registerAccount, apiOrder as postOrder, openSignedInPage } from '../lib/session.mjs';

const VIEWPORT = { width: 2560, height: 1100 };
const DAY = 86400;

let browser;

before(async () => {
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
});

const apiAccount = (server, name) => registerAccount(server, name, { tag: 'details' });
// Links the page opens in a new window are written down instead of followed.
const stubWindowOpen = (context) =>
  context.addInitScript(() => {
    window.__opened = [];
    window.open = (url) => {
      window.__opened.push(String(url));
      return null;
    };
  });
const openPage = (server, account) => openSignedInPage(browser, server, account, { viewport: VIEWPORT, prepare: stubWindowOpen });
const apiOrder = (server, account, fields) => postOrder(server, account, { typologyId: 2, value: '1500.00', offsetValue: '250.50', totalValue: '1750.5', deadline: '2099-12-31', ...fields });

const column = (page, title) => page.getByRole('region', { name: title, exact: true });
const cardIn = (page, title, label) => column(page, title).getByRole('button', { name: label, exact: true });
const toast = (page, text) => page.locator('[data-sonner-toast]').getByText(text, { exact: true });

async function openFromBoard(page, server, os) {
  await page.goto(`${server.url}/service-orders`);
  await page.getByTestId('status-board').waitFor();
  await page.locator(`[data-os-id="${os.id}"]`).click();
  const dialog = page.getByRole('dialog', { name: os.identifierNumber, exact: true });
  await dialog.waitFor();
  return dialog;
}

describe('service-order details against the real server', () => {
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
    account = await apiAccount(server, 'Clara Nunes');
    ({ context, page, pageErrors } = await openPage(server, account));
  });
  afterEach(async () => {
    await context?.close();
    assert.deepEqual(pageErrors, [], 'the page threw');
  });

  test('pausing and resuming the deadline: the badge, and the deadline moved by the days it was paused', async () => {
    const os = await apiOrder(server, account, { customer: 'Paulo Prado' });
    let dialog = await openFromBoard(page, server, os);
    await dialog.getByRole('button', { name: 'Pausar' }).click();
    await toast(page, 'Prazo pausado com sucesso').waitFor();
    await dialog.getByText('Prazo Pausado', { exact: true }).waitFor();
    await dialog.getByRole('button', { name: 'Retomar' }).waitFor();

    // Three days of pause, as if it had been paused then.
    await server.sqlite(`UPDATE service_orders SET deadline_paused_at = deadline_paused_at - ${3 * DAY} WHERE id = ${os.id}`);
    dialog = await openFromBoard(page, server, os);
    await dialog.getByRole('tab', { name: 'Datas' }).click();
    await dialog.getByText('03/01/2100', { exact: true }).waitFor();
    await dialog.getByText('Prazo original: 31/12/2099', { exact: true }).waitFor();
    await dialog.getByText(/^Pausado em \d{2}\/\d{2}\/\d{4}$/).waitFor();

    await dialog.getByRole('button', { name: 'Retomar' }).click();
    await toast(page, 'Prazo retomado com sucesso').waitFor();
    await dialog.getByText('Prazo Pausado', { exact: true }).waitFor({ state: 'detached' });
    await dialog.getByRole('button', { name: 'Pausar' }).waitFor();
    // The days paused stay counted.
    await dialog.getByText('Prazo original: 31/12/2099', { exact: true }).waitFor();
    assert.equal(await dialog.getByText(/^Pausado em/).count(), 0);
    const { body } = await callApi(server, 'GET', `/os/${os.id}`, { token: account.token });
    assert.equal(body.data.deadlinePausedAt, null);
    assert.equal(body.data.effectiveDeadline, '2100-01-03');
  });

  test('the location dialog and the WhatsApp buttons of the customer tab', async () => {
    const os = await apiOrder(server, account, {
      customer: 'Rita Lee',
      customerPhone: '(31) 98765-4321',
      customerAddress: { addressLine1: 'Rua da Bahia', number: '1148', neighborhood: 'Centro', city: 'Belo Horizonte', state: 'MG', latitude: '-19.9245', longitude: '-43.935' },
      contact: { name: 'Maria', whatsapp: '11 91234-5678' },
    });
    const dialog = await openFromBoard(page, server, os);
    await dialog.getByRole('tab', { name: 'Cliente' }).click();
    await dialog.getByRole('button', { name: 'Abrir WhatsApp ((31) 98765-4321)' }).click();
    await dialog.getByRole('button', { name: 'Abrir WhatsApp (11 91234-5678)' }).click();
    assert.deepEqual(await page.evaluate(() => window.__opened), ['https://wa.me/5531987654321', 'https://wa.me/5511912345678']);

    await dialog.getByRole('button', { name: 'Ver localização' }).click();
    const location = page.getByRole('dialog', { name: 'Localização' });
    await location.getByText('Rua da Bahia, 1148, Centro, Belo Horizonte - MG').waitFor();
    assert.equal(await location.getByRole('link', { name: 'Google Maps' }).getAttribute('href'), 'https://www.google.com/maps?q=-19.9245,-43.935');
    assert.equal(await location.getByRole('link', { name: 'Apple Maps' }).getAttribute('href'), 'https://maps.apple.com/?ll=-19.9245,-43.935');
    const map = location.locator('iframe[title="Mapa de localização"]');
    assert.equal(
      await map.getAttribute('src'),
      'https://www.openstreetmap.org/export/embed.html?bbox=-43.94%2C-19.9295%2C-43.93%2C-19.9195&layer=mapnik&marker=-19.9245%2C-43.935',
    );
    assert.equal(Math.round((await map.boundingBox()).height), 300);
    // Closed by its button: a key pressed while the embedded map holds the focus stays in the map.
    await location.getByRole('button', { name: 'Fechar' }).click();
    await location.waitFor({ state: 'detached' });
    await dialog.waitFor();
  });

  test('expenses: added, edited and removed, the total following; a route expense is counted but not editable', async () => {
    const os = await apiOrder(server, account, { customer: 'Tom Jobim' });
    // Recorded on a route for this order (routes record theirs themselves).
    await server.sqlite(
      `INSERT INTO expenses (user_id, service_order_id, route_id, category_id, name, expense_date, amount_cents, currency, created_at, updated_at) ` +
        `VALUES (${account.id}, ${os.id}, 4, 2, 'Pedágio da rota', '2025-03-10', 10, 'BRL', 0, 0)`,
    );
    const dialog = await openFromBoard(page, server, os);
    await dialog.getByRole('tab', { name: 'Financeiro' }).click();
    const section = dialog.getByRole('region', { name: 'Despesas da OS' });
    const total = section.getByTestId('expenses-total');
    await section.getByText('Pedágio • 10/03/2025 (via Rota)').waitFor();
    assert.equal(await section.getByRole('button', { name: 'Editar despesa' }).count(), 0);
    assert.equal(await total.innerText(), 'R$\u00a00,10');

    // Add.
    await dialog.getByRole('button', { name: 'Adicionar despesa' }).click();
    let form = page.getByRole('dialog', { name: 'Adicionar Despesa' });
    await form.getByPlaceholder('Nome da despesa').fill('Café');
    await form.getByLabel('Categoria').selectOption({ label: 'Alimentação' });
    await form.getByPlaceholder('0,00').pressSequentially('20');
    assert.equal(await form.getByPlaceholder('0,00').inputValue(), '0,20');
    await form.getByRole('button', { name: 'Salvar' }).click();
    await form.waitFor({ state: 'detached' });
    await toast(page, 'Despesa adicionada com sucesso!').waitFor();
    await section.getByText('Café', { exact: true }).waitFor();
    await page.waitForFunction(() => document.querySelector('[data-testid="expenses-total"]')?.textContent === 'R$\u00a00,30');

    // Edit: the dialog opens with the expense's values.
    const cafe = section.locator('li').filter({ hasText: 'Café' });
    await cafe.getByRole('button', { name: 'Editar despesa' }).click();
    form = page.getByRole('dialog', { name: 'Editar Despesa' });
    assert.equal(await form.getByPlaceholder('Nome da despesa').inputValue(), 'Café');
    assert.equal(await form.getByPlaceholder('0,00').inputValue(), '0,20');
    await form.getByPlaceholder('0,00').fill('');
    await form.getByPlaceholder('0,00').pressSequentially('1250');
    await form.getByRole('button', { name: 'Atualizar' }).click();
    await toast(page, 'Despesa atualizada com sucesso!').waitFor();
    await page.waitForFunction(() => document.querySelector('[data-testid="expenses-total"]')?.textContent === 'R$\u00a012,60');

    let { body } = await callApi(server, 'GET', `/os/${os.id}/expenses`, { token: account.token });
    assert.deepEqual(
      body.data.map((e) => [e.name, e.amountSpent, e.category.name, e.routeId]),
      [
        ['Pedágio da rota', '0.10', 'Pedágio', 4],
        ['Café', '12.50', 'Alimentação', null],
      ],
    );

    // Remove, after the confirmation.
    await cafe.getByRole('button', { name: 'Remover despesa' }).click();
    const confirm = page.getByRole('dialog', { name: 'Remover Despesa' });
    await confirm.getByRole('button', { name: 'Remover' }).click();
    await toast(page, 'Despesa removida com sucesso!').waitFor();
    await confirm.waitFor({ state: 'detached' });
    await cafe.waitFor({ state: 'detached' });
    assert.equal(await total.innerText(), 'R$\u00a00,10');
    ({ body } = await callApi(server, 'GET', `/os/${os.id}/expenses`, { token: account.token }));
    assert.equal(body.data.length, 1);
  });

  test('deleting asks first and says nothing; completing moves the order to "Concluídas" and takes its actions away', async () => {
    const gone = await apiOrder(server, account, { customer: 'Cazuza' });
    const done = await apiOrder(server, account, { customer: 'Elis Regina' });
    let dialog = await openFromBoard(page, server, gone);
    await dialog.getByRole('button', { name: 'Excluir', exact: true }).click();
    let confirm = page.getByRole('dialog', { name: 'Excluir OS' });
    await confirm
      .getByText(`A ação de exclusão não tem volta e vai remover completamente o registro ${gone.identifierNumber} da base de dados, perdendo todos os dados associados.`)
      .waitFor();
    await confirm.getByRole('button', { name: 'Manter' }).click();
    await confirm.waitFor({ state: 'detached' });
    await dialog.getByRole('button', { name: 'Excluir', exact: true }).click();
    confirm = page.getByRole('dialog', { name: 'Excluir OS' });
    const deleted = page.waitForResponse((r) => r.request().method() === 'DELETE' && r.url().endsWith(`/os/${gone.id}`));
    await confirm.getByRole('button', { name: 'Excluir' }).click();
    assert.equal((await deleted).status(), 200);
    await dialog.waitFor({ state: 'detached' });
    await page.locator(`[data-os-id="${gone.id}"]`).waitFor({ state: 'detached' });
    assert.equal(await page.locator('[data-sonner-toast]').count(), 0);
    assert.equal((await callApi(server, 'GET', `/os/${gone.id}`, { token: account.token })).status, 404);

    dialog = await openFromBoard(page, server, done);
    await dialog.getByRole('button', { name: 'Concluir' }).click();
    await toast(page, 'OS concluída com sucesso').waitFor();
    await dialog.getByRole('button', { name: 'Concluir' }).waitFor({ state: 'detached' });
    assert.equal(await dialog.getByRole('button', { name: 'Pausar' }).count(), 0);
    // Expenses are still offered on a completed order.
    await dialog.getByRole('button', { name: 'Adicionar despesa' }).waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await cardIn(page, 'Concluídas', done.identifierNumber).waitFor();
  });
});
