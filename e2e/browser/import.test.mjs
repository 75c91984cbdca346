// Import of the bank's order texts in Chromium against the real API server: pasted text, the same
// text again (duplicates come back as warnings), .txt files chosen in the dialog with a wrongly
// named one refused before anything is sent, a file saved by a Windows program ("ANSI") keeping its
// accents, and refused orders listed on the page after the toasts are gone.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';
import { apiAccount, openSignedInPage } from '../lib/session.mjs';

let browser;
let server;

before(async () => {
  [browser, server] = await Promise.all([launchChromium(), startTarvoServer()]);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function signedInPage() {
  const account = await apiAccount(server, 'Ana Import', { tag: 'imp' });
  const { page, context } = await openSignedInPage(browser, server, account, { viewport: { width: 1600, height: 1000 } });
  await page.goto(`${server.url}/service-orders`);
  await page.getByTestId('status-board').waitFor();
  return { page, context, token: account.token };
}

const toast = (page, text) => page.locator('[data-sonner-toast]').filter({ hasText: text });
const dialog = (page) => page.getByRole('dialog', { name: 'Importar OS' });

async function openImport(page, tab) {
  await page.getByRole('button', { name: 'Importar', exact: true }).click();
  await dialog(page).getByRole('tab', { name: tab }).click();
}

const TWO_ORDERS = `Número da OS: 8041.2024.0001
Cliente: Maria Souza
Tipologia: A413
Cidade/UF: Santos/SP
Honorários: R$ 1.500,00
-----
OS: 8041.2024.0002
Cliente: João Lima
Bairro: Centro
`;

describe('import against the real server', () => {
  test('a pasted text makes its orders; the same text again comes back as two "Já existe" warnings', async () => {
    const { page, context, token } = await signedInPage();
    await openImport(page, 'Copiar e Colar');
    await dialog(page).getByPlaceholder('Cole o conteúdo aqui...').fill(TWO_ORDERS);
    await dialog(page).getByRole('button', { name: 'Importar', exact: true }).click();
    await toast(page, '2 OS(s) importada(s) com sucesso!').waitFor();
    await dialog(page).waitFor({ state: 'detached' });
    await page.getByRole('region', { name: 'Recebidas', exact: true }).getByRole('button', { name: '8041.2024.0002', exact: true }).waitFor();

    // The first report goes away before the second import, so that what follows is the second's.
    await toast(page, '2 OS(s) importada(s) com sucesso!').waitFor({ state: 'detached' });
    await openImport(page, 'Copiar e Colar');
    await dialog(page).getByPlaceholder('Cole o conteúdo aqui...').fill(TWO_ORDERS);
    await dialog(page).getByRole('button', { name: 'Importar', exact: true }).click();
    await dialog(page).waitFor({ state: 'detached' });
    const warnings = page.locator('[data-sonner-toast][data-type="warning"]').filter({ hasText: 'Já existe' });
    await warnings.nth(1).waitFor();
    assert.equal(await warnings.count(), 2);
    assert.equal(await toast(page, 'importada(s) com sucesso').count(), 0);

    const list = await callApi(server, 'GET', '/os', { token });
    assert.deepEqual(list.body.data.map((o) => o.identifierNumber).sort(), ['8041.2024.0001', '8041.2024.0002']);
    const first = list.body.data.find((o) => o.identifierNumber === '8041.2024.0001');
    assert.equal(first.value, '1500.00');
    assert.equal(first.customerAddress.city, 'Santos');
    await context.close();
  });

  test('three .txt files make three orders, and a .TXT file is refused by its name', async () => {
    const { page, context, token } = await signedInPage();
    await openImport(page, 'Arquivo');
    const file = (name, text) => ({ name, mimeType: 'text/plain', buffer: Buffer.from(text) });
    await dialog(page).getByTestId('import-file-input').setInputFiles([
      file('a.txt', 'OS: A-1\nCliente: Um'),
      file('b.txt', '\uFEFFOS: B-2\r\nCliente: Dois\r\n'),
      file('GRANDE.TXT', 'OS: X-9\nCliente: Recusado'),
      file('c.txt', 'Nº da OS: C-3\nNome do cliente: Três'),
    ]);
    await toast(page, 'Arquivo GRANDE.TXT não é .txt').waitFor();
    await dialog(page).getByText('3 arquivo(s) selecionado(s)').waitFor();
    await dialog(page).getByRole('button', { name: 'Importar', exact: true }).click();
    await toast(page, '3 OS(s) importada(s) com sucesso!').waitFor();

    const list = await callApi(server, 'GET', '/os', { token });
    assert.deepEqual(list.body.data.map((o) => o.identifierNumber).sort(), ['A-1', 'B-2', 'C-3']);
    assert.ok(list.body.data.every((o) => o.status === 'Recebida'));
    await context.close();
  });

  test('an ANSI .txt chosen in the dialog keeps its accents, its city and its fee', async () => {
    const { page, context, token } = await signedInPage();
    await openImport(page, 'Arquivo');
    // Windows-1252: one byte per accented letter, bytes that are no UTF-8.
    const ansi = Buffer.from('OS: 9001\r\nCliente: Sebastião Gonçalves\r\nCidade: São José dos Campos\r\nUF: SP\r\nHonorários: R$ 1.234,50\r\n', 'latin1');
    await dialog(page).getByTestId('import-file-input').setInputFiles([{ name: 'ordem-ansi.txt', mimeType: 'text/plain', buffer: ansi }]);
    await dialog(page).getByRole('button', { name: 'Importar', exact: true }).click();
    await toast(page, '1 OS(s) importada(s) com sucesso!').waitFor();

    const [order] = (await callApi(server, 'GET', '/os', { token })).body.data;
    assert.equal(order.customer, 'Sebastião Gonçalves');
    assert.equal(order.customerAddress.city, 'São José dos Campos');
    assert.equal(order.value, '1234.50');
    await context.close();
  });

  test('refused orders stay listed on the page after their toasts are gone; an unknown typology is a warning', async () => {
    const { page, context } = await signedInPage();
    await openImport(page, 'Copiar e Colar');
    const text = 'OS: 9101\nCliente: Aceita\nTipologia: ZZ99\n-----\nCliente: Sem número\n-----\nOS: 9103\nData de recebimento: 31/02/2024\n';
    await dialog(page).getByPlaceholder('Cole o conteúdo aqui...').fill(text);
    await dialog(page).getByRole('button', { name: 'Importar', exact: true }).click();
    await toast(page, '1 OS(s) importada(s) com sucesso!').waitFor();
    const typologyWarning = page.locator('[data-sonner-toast][data-type="warning"]').filter({ hasText: 'importada sem tipologia' });
    await typologyWarning.waitFor();
    assert.equal(await page.locator('[data-sonner-toast][data-type="error"]').filter({ hasText: 'importada sem tipologia' }).count(), 0);

    const report = page.getByRole('region', { name: 'Resultado da importação' });
    await page.waitForFunction(() => document.querySelectorAll('[data-sonner-toast]').length === 0, null, { timeout: 30000 });
    const refused = report.getByRole('list', { name: 'Não importadas' }).getByRole('listitem');
    assert.deepEqual(await refused.allInnerTexts(), [
      'OS 2: Identificador da OS não encontrado (informe a linha "OS: número")',
      'OS 3 (9103): Data inválida em "Data de recebimento": "31/02/2024" (use dd/mm/aaaa)',
    ]);
    const warned = await report.getByRole('list', { name: 'Importadas com avisos' }).innerText();
    assert.match(warned, /OS 1 \(9101\): importada sem tipologia/);

    await report.getByRole('button', { name: 'Fechar resultado da importação' }).click();
    await report.waitFor({ state: 'detached' });
    await context.close();
  });
});
