// Invoicing and the tools page end to end in Chromium against the real API server (browser mode,
// SQLite in a temp folder): the month's summary and table with its texts, copying, the invoiced
// mark, the CSV export; the bank-system links and the research-sheet checklist across a reload.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import ExcelJS from 'exceljs';
import { launchChromium } from '../lib/browser.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';
import { apiAccount, apiOrder, openSignedInPage } from '../lib/session.mjs';

const VIEWPORT = { width: 1700, height: 1000 };
const NBSP = '\u00a0';

let browser;

before(async () => {
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
});

async function setStatus(server, account, order, status) {
  const r = await callApi(server, 'PATCH', `/os/${order.id}/status`, { token: account.token, body: { status } });
  assert.equal(r.status, 200, JSON.stringify(r.body));
}

const toast = (page, text) => page.locator('[data-sonner-toast]').getByText(text, { exact: true });

describe('invoicing and tools against the real server', () => {
  let server;
  let context;
  let page;
  let pageErrors;
  let account;
  const opened = [];

  before(async () => {
    server = await startTarvoServer();
  });
  after(async () => {
    await server?.stop();
  });
  beforeEach(async () => {
    opened.length = 0;
    account = await apiAccount(server, 'Paula Nogueira', { tag: 'invoicing' });
    ({ context, page, pageErrors } = await openSignedInPage(browser, server, account, {
      viewport: VIEWPORT,
      // The bank systems answer from here: no request leaves the machine.
      prepare: (ctx) =>
        ctx.route(/caixa\.gov\.br/, (route) => {
          opened.push(route.request().url());
          return route.fulfill({ status: 200, contentType: 'text/html', body: '<p>ok</p>' });
        }),
    }));
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(server.url).origin });
  });
  afterEach(async () => {
    await context?.close();
    assert.deepEqual(pageErrors, [], 'the page threw');
  });

  test('two orders completed this month: figures, rows, texts, copying, marking and the CSV', async () => {
    // The page opens on the month of the current UTC instant.
    const month = new Date().toISOString().slice(0, 7);
    const year = new Date().getFullYear();
    const profile = await callApi(server, 'PUT', '/settings/profile', {
      token: account.token,
      body: { name: 'Paula Nogueira', contractNumber: '4321/2023' },
    });
    assert.equal(profile.status, 200, JSON.stringify(profile.body));
    const address = { addressLine1: 'Rua da Bahia', number: '1148', neighborhood: 'Centro', city: 'Belo Horizonte', state: 'MG', zipCode: '30160-011' };
    const maria = await apiOrder(server, account, {
      identifierNumber: 'FAT-1',
      number: '0815',
      customer: 'Maria Souza',
      contact: { phone: '31987654321' },
      customerAddress: address,
      value: '300.00',
      offsetValue: '50.00',
      finishDate: `${month}-05`,
    });
    const joao = await apiOrder(server, account, {
      identifierNumber: 'FAT-2',
      number: '0816',
      customer: 'João Lima',
      customerAddress: address,
      value: '100.00',
      offsetValue: '25.50',
      finishDate: `${month}-06`,
    });
    for (const o of [maria, joao]) await setStatus(server, account, o, 'Concluída');
    // Neither an open order nor one completed in another month is listed.
    await apiOrder(server, account, { identifierNumber: 'ABERTA', value: '999.00', finishDate: `${month}-07` });
    const old = await apiOrder(server, account, { identifierNumber: 'ANTIGA', value: '999.00', finishDate: '2001-01-10' });
    await setStatus(server, account, old, 'Concluída');
    await server.sqlite(
      `INSERT INTO expenses (user_id, service_order_id, category_id, name, expense_date, amount_cents, created_at, updated_at)
       VALUES (${account.id}, ${maria.id}, 1, 'Pedágio', '${month}-08', 1000, 0, 0)`,
    );

    await page.goto(`${server.url}/invoicing`);
    const card = (name) => page.getByRole('region', { name });
    await card('Valor Total das OS').getByText(`R$${NBSP}475,50`, { exact: true }).waitFor();
    assert.equal(await card('Total de OS Concluídas').getByText('2', { exact: true }).count(), 1);
    assert.equal(await card('OS Faturadas').getByText('0', { exact: true }).count(), 1);
    assert.equal(await card('Valor Líquido').getByText(`R$${NBSP}465,50`, { exact: true }).count(), 1);
    assert.equal(await card('Valor Líquido').getByText(`Despesas: R$${NBSP}10,00`, { exact: true }).count(), 1);

    const rows = page.locator('tbody tr');
    assert.equal(await rows.count(), 2);
    assert.deepEqual(await rows.locator('td:first-child').allTextContents(), ['FAT-1', 'FAT-2']);
    assert.equal(await page.locator('tfoot tr td').first().textContent(), 'Totais:');
    const mariaRow = rows.filter({ hasText: 'FAT-1' });
    assert.deepEqual((await mariaRow.locator('td').allTextContents()).slice(0, 11), [
      'FAT-1', '0815', 'Maria Souza', '31 98765-4321', 'Rua da Bahia', '1148', 'Centro', 'Belo Horizonte', 'MG', '30160-011', `R$${NBSP}350,00`,
    ]);
    assert.equal(await rows.filter({ hasText: 'FAT-2' }).locator('td').nth(3).textContent(), '-');
    assert.equal(await page.getByTestId('invoicing-sum').textContent(), `R$${NBSP}475,50`);
    const text = (row) => row.locator('td').nth(11).locator('span');
    assert.equal(
      await text(mariaRow).textContent(),
      `PRESTAÇÃO DE 2 SERVIÇOS DE ENGENHARIA À CAIXA CONFORME O CONTRATO N.º 4321/${year} - NACIONAL / ORDEM DE SERVIÇO N° 0815 - VALOR OS + DESLOCAMENTO: R$${NBSP}350,00`,
    );
    assert.match(await text(rows.filter({ hasText: 'FAT-2' })).textContent(), /^PRESTAÇÃO DE 2 SERVIÇOS .* N° 0816 - VALOR OS \+ DESLOCAMENTO: R\$\u00a0125,50$/);

    // Narrowing to one row: its text counts one service.
    await page.getByPlaceholder('Buscar...').fill('maria');
    await page.waitForFunction(() => document.querySelectorAll('tbody tr').length === 1);
    assert.match(await text(page.locator('tbody tr').first()).textContent(), /^PRESTAÇÃO DE 1 SERVIÇO DE ENGENHARIA/);
    await page.getByPlaceholder('Buscar...').fill('');

    // A press on a cell copies its value.
    await rows.filter({ hasText: 'FAT-2' }).getByRole('button', { name: 'João Lima' }).click();
    await toast(page, 'Texto copiado!').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'João Lima');
    await mariaRow.getByRole('button', { name: 'Copiar texto pronto' }).click();
    assert.match(await page.evaluate(() => navigator.clipboard.readText()), /^PRESTAÇÃO DE 2 SERVIÇOS .* N° 0815 /);

    // Marking strikes the row through and raises the invoiced count.
    await mariaRow.getByRole('button', { name: 'Não' }).click();
    await toast(page, 'OS marcada para faturamento').waitFor();
    await mariaRow.getByRole('button', { name: 'Faturada' }).waitFor();
    await card('OS Faturadas').getByText('1', { exact: true }).waitFor();
    assert.match(await mariaRow.evaluate((tr) => getComputedStyle(tr).textDecorationLine), /line-through/);
    assert.doesNotMatch(await rows.filter({ hasText: 'FAT-2' }).evaluate((tr) => getComputedStyle(tr).textDecorationLine), /line-through/);
    const stored = await callApi(server, 'GET', `/os/${maria.id}`, { token: account.token });
    assert.equal(stored.body.data.isInvoiced, true);

    // The export holds both rows with every column, as a Brazilian spreadsheet reads it.
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Exportar CSV' }).click();
    const file = await download;
    assert.equal(file.suggestedFilename(), `faturamento-${month}.csv`);
    const csv = await readFile(await file.path(), 'utf8');
    assert.ok(csv.startsWith('\uFEFF'), 'byte-order mark first');
    const lines = csv.slice(1).split('\r\n');
    assert.equal(lines.length, 4);
    assert.equal(lines[0], 'Código;Número;Cliente;Telefone;Rua;Número;Bairro;Município;UF;CEP;Valor Total;Texto Pronto;Faturada');
    assert.match(lines[1], /^FAT-1;0815;Maria Souza;31987654321;Rua da Bahia;1148;Centro;Belo Horizonte;MG;30160-011;350,00;PRESTAÇÃO DE 2 SERVIÇOS .*;Sim$/);
    assert.match(lines[2], /^FAT-2;0816;João Lima;;.*;125,50;PRESTAÇÃO DE 2 SERVIÇOS .*;Não$/);
    assert.equal(lines[3], '');

    // The workbook beside it keeps each value's kind (read back cell by cell in the suite below).
    const workbook = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Exportar Excel' }).click();
    assert.equal((await workbook).suggestedFilename(), `faturamento-${month}.xlsx`);
    await toast(page, 'Planilha exportada').waitFor();

    // Unmarking brings the row back.
    await mariaRow.getByRole('button', { name: 'Faturada' }).click();
    await toast(page, 'OS desmarcada do faturamento').waitFor();
    await card('OS Faturadas').getByText('0', { exact: true }).waitFor();
  });

  test('on 5 January the page opens on January, December is offered and chosen, and its workbook reads back cell by cell', async () => {
    // The page's clock says 5 January 2026; the server keeps its own.
    await page.clock.setFixedTime(new Date(2026, 0, 5, 10, 0));
    const address = { addressLine1: '=HYPERLINK("http://x")', number: '012', neighborhood: 'Centro', city: 'São Paulo', state: 'SP', zipCode: '01001-000' };
    const december = await apiOrder(server, account, {
      identifierNumber: '8.123.456',
      number: '0815',
      customer: '@Çaçapava Imóveis',
      contact: { phone: '011987654321' },
      customerAddress: address,
      value: '12000.00',
      offsetValue: '287.24',
      finishDate: '2025-12-30',
    });
    const tiny = await apiOrder(server, account, { identifierNumber: 'DEZ-2', customer: 'Rui', value: '0.01', finishDate: '2025-12-02' });
    const january = await apiOrder(server, account, { identifierNumber: 'JAN-1', customer: 'Ana', value: '50.00', finishDate: '2026-01-03' });
    for (const o of [december, tiny, january]) await setStatus(server, account, o, 'Concluída');

    const asked = [];
    page.on('request', (r) => {
      const url = new URL(r.url());
      if (url.pathname === '/api/os') asked.push(url.searchParams.get('finishedIn'));
    });
    await page.goto(`${server.url}/invoicing`);
    const select = page.getByRole('combobox', { name: 'Mês de referência' });
    await page.locator('tbody tr', { hasText: 'JAN-1' }).waitFor();
    assert.equal(await select.inputValue(), '2026-01');
    const options = await select.locator('option').allTextContents();
    assert.equal(options.length, 12);
    assert.deepEqual(options.slice(0, 2), ['Jan/2026', 'Dez/2025']);
    assert.equal(options[11], 'Fev/2025');

    await select.selectOption('2025-12');
    await page.locator('tbody tr', { hasText: '8.123.456' }).waitFor();
    assert.deepEqual(await page.locator('tbody tr td:first-child').allTextContents(), ['8.123.456', 'DEZ-2']);
    assert.deepEqual(asked, ['2026-01', '2025-12'], 'only the chosen month is asked for');
    assert.equal(await page.getByTestId('invoicing-sum').textContent(), `R$${NBSP}12.287,25`);

    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Exportar Excel' }).click();
    const file = await download;
    assert.equal(file.suggestedFilename(), 'faturamento-2025-12.xlsx');
    const book = new ExcelJS.Workbook();
    await book.xlsx.load(await readFile(await file.path()));
    const sheet = book.worksheets[0];
    const { ValueType } = ExcelJS;
    const cells = [
      ['A2', ValueType.String, '8.123.456'],
      ['B2', ValueType.String, '0815'],
      ['C2', ValueType.String, '@Çaçapava Imóveis'],
      ['D2', ValueType.String, '011987654321'],
      ['E2', ValueType.String, '=HYPERLINK("http://x")'],
      ['F2', ValueType.String, '012'],
      ['J2', ValueType.String, '01001-000'],
      ['K2', ValueType.Number, 12287.24],
      ['N2', ValueType.String, 'Não'],
      ['A3', ValueType.String, 'DEZ-2'],
      ['K3', ValueType.Number, 0.01],
      ['A4', ValueType.String, 'Totais:'],
    ];
    for (const [address, type, value] of cells) {
      const cell = sheet.getCell(address);
      assert.deepEqual({ address, type: cell.type, value: cell.value }, { address, type, value });
    }
    assert.equal(sheet.getCell('K2').numFmt, '"R$" #,##0.00');
    assert.equal(sheet.getCell('L2').type, ValueType.Date);
    assert.equal(sheet.getCell('L2').value.toISOString(), '2025-12-30T00:00:00.000Z');
    assert.equal(sheet.getCell('K4').type, ValueType.Formula);
    assert.equal(sheet.getCell('K4').result, 12287.25);
    assert.match(sheet.getCell('M2').value, /^PRESTAÇÃO DE 2 SERVIÇOS .* N° 0815 - VALOR OS \+ DESLOCAMENTO: R\$\u00a012\.287,24$/);
    assert.ok(sheet.getColumn(3).width >= 20, 'column widths are set');
  });

  for (const width of [1366, 1600, 1920]) {
    test(`at ${width} pixels the table fits without a sideways scroll, its action and ready text in view`, async () => {
      await page.setViewportSize({ width, height: 900 });
      const month = new Date().toISOString().slice(0, 7);
      const order = await apiOrder(server, account, {
        identifierNumber: 'OS-2026/000123',
        number: '12345678',
        customer: 'Condomínio Residencial Parque das Árvores Bloco B',
        contact: { phone: '31987654321' },
        customerAddress: {
          addressLine1: 'Avenida Presidente Juscelino Kubitschek de Oliveira',
          number: '12345',
          neighborhood: 'Jardim Botânico da Serra',
          city: 'São José dos Campos',
          state: 'SP',
          zipCode: '12245-000',
        },
        value: '123456.78',
        finishDate: `${month}-02`,
      });
      await setStatus(server, account, order, 'Concluída');
      await page.goto(`${server.url}/invoicing`);
      const row = page.locator('tbody tr', { hasText: 'OS-2026/000123' });
      await row.waitFor();
      const layout = await page.evaluate(() => {
        const main = document.querySelector('main');
        const scroller = document.querySelector('[data-testid="invoicing-scroller"]');
        const button = document.querySelector('tbody tr button[aria-pressed]');
        const header = [...document.querySelectorAll('th')].find((th) => th.textContent === 'Texto Pronto');
        const cells = document.querySelectorAll('tbody tr td');
        const lines = (td) => td.querySelector('button').getClientRects().length;
        const rect = (e) => e.getBoundingClientRect();
        return {
          pageScroll: document.documentElement.scrollWidth - document.documentElement.clientWidth,
          mainScroll: main.scrollWidth - main.clientWidth,
          tableScroll: scroller.scrollWidth - scroller.clientWidth,
          buttonInside: rect(button).right <= rect(main).right && rect(button).left >= rect(main).left,
          buttonWhole: rect(button).width >= button.scrollWidth,
          headerInside: rect(header).right <= rect(main).right,
          phone: { text: cells[3].textContent, wrap: getComputedStyle(cells[3]).whiteSpace, lines: lines(cells[3]) },
          cep: { text: cells[9].textContent, wrap: getComputedStyle(cells[9]).whiteSpace, lines: lines(cells[9]) },
        };
      });
      assert.deepEqual(
        { ...layout, phone: { ...layout.phone }, cep: { ...layout.cep } },
        {
          pageScroll: 0,
          mainScroll: 0,
          tableScroll: 0,
          buttonInside: true,
          buttonWhole: true,
          headerInside: true,
          phone: { text: '31 98765-4321', wrap: 'nowrap', lines: 1 },
          cep: { text: '12245-000', wrap: 'nowrap', lines: 1 },
        },
      );
    });
  }

  test('tools: a B437 order is listed and another typology is not; a tick survives a reload; a bank system opens', async () => {
    const typologies = await callApi(server, 'GET', '/typologies/user', { token: account.token });
    assert.equal(typologies.status, 200, JSON.stringify(typologies.body));
    const b437 = typologies.body.data.find((t) => t.code === 'B437');
    assert.ok(b437, 'the default B437 exists');
    const other = await callApi(server, 'POST', '/typologies', {
      token: account.token,
      body: { code: 'Z900', name: 'Vistoria simples', deadlineDays: 3, colorHex: '#123456' },
    });
    assert.equal(other.status, 201, JSON.stringify(other.body));
    const listed = await apiOrder(server, account, { identifierNumber: 'FICHA-1', customer: 'Carla Dias', typologyId: b437.id });
    await apiOrder(server, account, { identifierNumber: 'OUTRA-1', customer: 'Davi Reis', typologyId: other.body.data.id });
    await apiOrder(server, account, { identifierNumber: 'SEM-1', customer: 'Eva Luz' });
    // An invalid stored value is read as no mark and overwritten by the first tick.
    await page.evaluate(() => localStorage.setItem('tarvo_fichas_pesquisa', '{}'));

    await page.goto(`${server.url}/tools`);
    await page.getByRole('heading', { name: 'Fichas de Pesquisa (1)' }).waitFor();
    const items = page.getByRole('listitem');
    assert.equal(await items.count(), 1);
    assert.match(await items.first().textContent(), /FICHA-1.*Carla Dias.*B437/);
    const tick = page.getByRole('button', { name: 'Ficha de pesquisa de FICHA-1' });
    assert.equal(await tick.getAttribute('aria-pressed'), 'false');

    await tick.click();
    assert.equal(await tick.getAttribute('aria-pressed'), 'true');
    const marks = JSON.parse(await page.evaluate(() => localStorage.getItem('tarvo_fichas_pesquisa')));
    assert.equal(marks.length, 1);
    assert.equal(marks[0].osId, listed.id);
    assert.match(marks[0].dataFornecida, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);

    await page.reload();
    await page.getByRole('heading', { name: 'Fichas de Pesquisa (1)' }).waitFor();
    await page.locator('button[aria-pressed="true"][aria-label="Ficha de pesquisa de FICHA-1"]').waitFor();

    // The search narrows the list, not the count.
    await page.getByPlaceholder('Buscar OS...').fill('zzz');
    await page.getByText('Nenhuma OS com tipologia de ficha de pesquisa', { exact: true }).waitFor();
    assert.equal(await page.getByRole('heading', { name: 'Fichas de Pesquisa (1)' }).count(), 1);

    // A bank system opens in a new window (the host's opener does this inside the desktop app).
    const popup = context.waitForEvent('page');
    await page.getByRole('link', { name: /SIOPI/ }).click();
    await (await popup).waitForLoadState();
    assert.deepEqual(opened, ['https://siopi.caixa.gov.br/']);
  });
});
