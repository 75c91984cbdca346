// Service orders end to end in Chromium against the real API server (browser mode, SQLite in a
// temp folder): the form with its validation, the CEP fill and the date picker; the status board
// with typology colours and deadline badges; drag and drop by pointer and by keyboard under the
// transition rules, the cancellation confirmation; the stored view mode; a typology colour edited
// in the settings and followed by the card; a typology of one's own created and removed, and an
// edited default restored.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { startFakeCep } from '../lib/fake-cep.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';
import { apiAccount as registerAccount, apiOrder as postOrder, openSignedInPage } from '../lib/session.mjs';

// Wide enough for the seven columns (at least 280 px each) beside the sidebar, so every column
// can be reached by the pointer without scrolling.
const VIEWPORT = { width: 2560, height: 1100 };

let browser;
let fakeCep;

before(async () => {
  [browser, fakeCep] = await Promise.all([launchChromium(), startFakeCep()]);
});

after(async () => {
  await browser?.close();
  await fakeCep?.close();
});

const apiAccount = (server, name) => registerAccount(server, name, { tag: 'os' });
const openPage = (server, account) => openSignedInPage(browser, server, account, { viewport: VIEWPORT, prepare: (context) => fakeCep.serve(context) });
const apiOrder = (server, account, fields) => postOrder(server, account, { typologyId: 1, value: '100.00', offsetValue: '0.00', totalValue: '100', customerAddress: { addressLine1: 'Rua X' }, ...fields });

const column = (page, title) => page.getByRole('region', { name: title, exact: true });
const card = (page, label) => page.locator(`[data-os-id]`).filter({ has: page.getByText(label, { exact: true }) });
const cardIn = (page, title, label) => column(page, title).getByRole('button', { name: label, exact: true });
const toast = (page, text) => page.locator('[data-sonner-toast]').getByText(text, { exact: true });
const marks = (page) =>
  page.evaluate(() => Object.fromEntries([...document.querySelectorAll('[data-status]')].map((c) => [c.dataset.status, c.dataset.mark])));

async function openBoard(page, server) {
  await page.goto(`${server.url}/service-orders`);
  await page.getByTestId('status-board').waitFor();
}

/**
 * Rests the pointer on `target` the way a hand does, until `tip` shows: the pointer arrives and
 * keeps moving a few pixels inside. When another tooltip is open, the first moves only end the
 * pointer's way toward that one (a hoverable tooltip keeps a grace area while the page sets it
 * up), so each further move waits for the page's next frames.
 */
async function pointAt(page, target, tip) {
  const box = await target.boundingBox();
  assert.ok(box, 'the target is on screen');
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x - 5, y);
  for (let i = 0; i < 5; i += 1) {
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.mouse.move(x - 4 + 2 * i, y, { steps: 2 });
    if (await tip.waitFor({ timeout: 1500 }).then(() => true, () => false)) return;
  }
  assert.fail('the tooltip did not open while the pointer rested on its button');
}

/** Presses on a card, moves past the 5 px threshold and on to the target; `release` drops it there. */
async function pointerDrag(page, source, target, { release = true } = {}) {
  const from = await source.boundingBox();
  const to = await target.boundingBox();
  assert.ok(from && to, 'both ends of the drag are on screen');
  const x = from.x + from.width / 2;
  const y = from.y + Math.min(from.height / 2, 30);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 8, y + 2, { steps: 2 });
  await page.mouse.move(to.x + to.width / 2, to.y + Math.min(to.height / 2, 120), { steps: 12 });
  if (release) await page.mouse.up();
}

function rgb(hex) {
  const n = Number.parseInt(hex.slice(1), 16);
  return `rgb(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255})`;
}

function lastMonthFirstDay() {
  const now = new Date();
  const d = new Date(now.getFullYear(), now.getMonth() - 1, 1);
  return `01/${String(d.getMonth() + 1).padStart(2, '0')}/${d.getFullYear()}`;
}

describe('service orders against the real server', () => {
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
    account = await apiAccount(server, 'Helena Castro');
    ({ context, page, pageErrors } = await openPage(server, account));
  });
  afterEach(async () => {
    await context?.close();
    assert.deepEqual(pageErrors, [], 'the page threw');
  });

  test('a service order made in the form, validation first, shows on the board with its typology colour and deadline badge', async () => {
    await openBoard(page, server);
    await page.getByRole('button', { name: 'Nova OS' }).click();
    const form = page.getByRole('dialog', { name: 'Nova OS' });
    await form.getByRole('button', { name: 'Criar OS' }).click();
    await form.getByText('Tipologia é obrigatória').waitFor();
    await form.getByRole('tab', { name: 'Cliente' }).click();
    await form.getByText('Endereço é obrigatório').waitFor();
    await form.getByRole('tab', { name: 'Financeiro' }).click();
    await form.getByText('Valor é obrigatório').waitFor();
    assert.equal(await form.getByLabel('Valor de Deslocamento').inputValue(), '0,00');

    await form.getByLabel('Valor', { exact: true }).pressSequentially('150000');
    assert.equal(await form.getByLabel('Valor', { exact: true }).inputValue(), '1.500,00');
    await form.getByText('Valor é obrigatório').waitFor({ state: 'detached' });

    await form.getByRole('tab', { name: 'Básico' }).click();
    await form.getByLabel('Tipologia *').selectOption({ label: 'A413 - Avaliação de imóvel urbano' });

    await form.getByRole('tab', { name: 'Cliente' }).click();
    await form.getByRole('textbox', { name: 'Cliente', exact: true }).fill('Marta Ribeiro');
    await form.getByLabel('CEP').pressSequentially('01001000');
    await assert.doesNotReject(async () => {
      await page.waitForFunction(() => document.querySelector('input[placeholder="Rua exemplo"]')?.value === 'Praça da Sé');
    });
    await form.getByLabel('Número', { exact: true }).fill('100');
    await form.getByLabel('WhatsApp').fill('11987654321');
    await form.getByLabel('E-mail', { exact: true }).click();
    assert.equal(await form.getByLabel('WhatsApp').inputValue(), '11 98765-4321');

    // A deadline in the past: the first day of last month, chosen in the calendar.
    await form.getByRole('tab', { name: 'Datas' }).click();
    await form.getByLabel('Prazo', { exact: true }).click();
    await page.getByRole('button', { name: 'Mês anterior' }).click();
    await page.getByRole('button', { name: lastMonthFirstDay(), exact: true }).click();
    assert.match(await form.getByLabel('Prazo', { exact: true }).innerText(), new RegExp(lastMonthFirstDay()));

    await form.getByRole('button', { name: 'Criar OS' }).click();
    await toast(page, 'OS criada com sucesso').waitFor();
    await form.waitFor({ state: 'detached' });

    const created = column(page, 'Recebidas').locator('[data-os-id]').filter({ hasText: 'Marta Ribeiro' });
    await created.waitFor();
    const badge = created.getByTestId('typology-badge');
    assert.equal(await badge.innerText(), 'A413');
    await created.getByText('Vencida', { exact: true }).waitFor();
    await created.getByText(`Venceu: ${lastMonthFirstDay()}`).waitFor();
    await created.getByText('R$ 1.500,00').waitFor();
    // Expired: the whole card takes the red tint.
    assert.equal(await created.locator('[data-tint]').evaluate((el) => getComputedStyle(el).backgroundColor), rgb('#DC2626'));

    const { body } = await callApi(server, 'GET', '/os', { token: account.token });
    const [saved] = body.data;
    assert.equal(saved.value, '1500.00');
    assert.equal(saved.customerAddress.addressLine1, 'Praça da Sé');
    assert.equal(saved.contact.whatsapp, '11 98765-4321');
  });

  test('the form masks a CPF or a CNPJ by its digits, shows the phone as the mask writes it, and lets a money field be emptied', async () => {
    await openBoard(page, server);
    await page.getByRole('button', { name: 'Nova OS' }).click();
    const form = page.getByRole('dialog', { name: 'Nova OS' });
    await form.getByRole('tab', { name: 'Cliente' }).click();
    const documentField = form.getByLabel('Documento do Cliente');
    await documentField.pressSequentially('12345678901');
    assert.equal(await documentField.inputValue(), '123.456.789-01');
    await documentField.pressSequentially('234');
    assert.equal(await documentField.inputValue(), '12.345.678/9012-34');
    for (let i = 0; i < 3; i += 1) await documentField.press('Backspace');
    assert.equal(await documentField.inputValue(), '123.456.789-01');

    const phone = form.getByLabel('Telefone do Cliente');
    await phone.fill('11987654321');
    await form.getByLabel('E-mail do Cliente').click();
    assert.equal(await phone.getAttribute('placeholder'), await phone.inputValue().then((v) => v.replace(/\d/g, '0')));

    await form.getByRole('tab', { name: 'Financeiro' }).click();
    const money = form.getByLabel('Valor', { exact: true });
    await money.pressSequentially('1');
    assert.equal(await money.inputValue(), '0,01');
    await money.press('Backspace');
    assert.equal(await money.inputValue(), '');
    await form.getByText('Valor é obrigatório').waitFor();
  });

  test('the icon buttons of the details header name themselves in tooltips; opening a folder says it needs the desktop app', async () => {
    await apiOrder(server, account, { identifierNumber: 'DIC-1', folderPath: '/home/helena/OS/DIC-1' });
    await openBoard(page, server);
    await cardIn(page, 'Recebidas', 'DIC-1').click();
    const details = page.getByRole('dialog');
    for (const name of ['Editar', 'Abrir pasta', 'Excluir', 'Adicionar despesa']) {
      await pointAt(page, details.getByRole('button', { name, exact: true }), page.getByRole('tooltip', { name, exact: true }));
      assert.equal(await page.getByRole('tooltip').count(), 1, `only the tooltip of "${name}" is open`);
    }
    await details.getByRole('button', { name: 'Abrir pasta', exact: true }).click();
    await toast(page, 'Ação disponível apenas no app desktop.').waitFor();
  });

  test('the typology badge takes the typology colour, and follows a colour edited in the settings once the lists refresh', async () => {
    const os = await apiOrder(server, account, { customer: 'Rui Paiva', deadline: '2099-12-31' });
    await openBoard(page, server);
    const badge = card(page, os.identifierNumber).getByTestId('typology-badge');
    assert.equal(await badge.evaluate((el) => getComputedStyle(el).borderColor), rgb('#2563EB'));

    await page.goto(`${server.url}/settings?tab=typologies`);
    const typologies = page.getByRole('region', { name: 'Tipologias' });
    const row = typologies.getByRole('row').filter({ hasText: 'A413' });
    await row.getByRole('button', { name: 'Ações de A413' }).click();
    await page.getByRole('menuitem', { name: 'Editar' }).click();
    const dialog = page.getByRole('dialog', { name: 'Editar Tipologia' });
    await dialog.getByLabel('Cor', { exact: true }).fill('#12345');
    await dialog.getByRole('button', { name: 'Salvar' }).click();
    await dialog.getByText('Cor deve estar no formato #RRGGBB').waitFor();
    await dialog.getByLabel('Cor', { exact: true }).fill('#00aa55');
    await dialog.getByRole('button', { name: 'Salvar' }).click();
    await toast(page, 'Tipologia atualizada com sucesso!').waitFor();
    await row.getByText('Editada').waitFor();

    await openBoard(page, server);
    await page.waitForFunction(
      ([label, color]) => {
        const el = [...document.querySelectorAll('[data-os-id]')].find((c) => c.textContent.includes(label));
        return el && getComputedStyle(el.querySelector('[data-testid="typology-badge"]')).borderColor === color;
      },
      [os.identifierNumber, rgb('#00AA55')],
    );
  });

  test('the filters choose the cards; an order is edited in its form, and a completed one is refused', async () => {
    const other = await apiOrder(server, account, { typologyId: 2, customer: 'Outra tipologia', deadline: '2099-12-31' });
    const os = await apiOrder(server, account, {
      customer: 'Lia Prado',
      deadline: '2099-12-31',
      value: '1500.00',
      offsetValue: '250.5',
      totalValue: '1750.5',
      customerAddress: { addressLine1: 'Rua das Flores', number: '12', latitude: '-23.5', longitude: '-46.6' },
      contact: { name: 'Rui', whatsapp: '11 98765-4321', relationship: 'Filho' },
    });
    await openBoard(page, server);
    await card(page, os.identifierNumber).waitFor();
    await card(page, other.identifierNumber).waitFor();

    await page.getByRole('combobox', { name: 'Tipologia' }).selectOption({ label: 'A413 - Avaliação de imóvel urbano' });
    await card(page, other.identifierNumber).waitFor({ state: 'detached' });
    await card(page, os.identifierNumber).waitFor();
    await page.getByRole('combobox', { name: 'Status' }).selectOption('Concluída');
    await card(page, os.identifierNumber).waitFor({ state: 'detached' });
    await column(page, 'Recebidas').getByText('Nenhuma OS').waitFor();
    await page.getByRole('combobox', { name: 'Status' }).selectOption({ label: 'Todos os status' });
    await page.getByRole('combobox', { name: 'Tipologia' }).selectOption({ label: 'Todas as tipologias' });
    await card(page, other.identifierNumber).waitFor();

    await card(page, os.identifierNumber).click();
    const details = page.getByRole('dialog', { name: os.identifierNumber });
    await details.getByRole('button', { name: 'Editar' }).click();
    const form = page.getByRole('dialog', { name: 'Editar OS' });
    await details.waitFor({ state: 'detached' });
    await form.getByRole('tab', { name: 'Financeiro' }).click();
    assert.equal(await form.getByLabel('Valor', { exact: true }).inputValue(), '1.500,00');
    assert.equal(await form.getByLabel('Valor de Deslocamento').inputValue(), '250,50');
    await form.getByRole('tab', { name: 'Cliente' }).click();
    assert.equal(await form.getByLabel('WhatsApp').inputValue(), '11 98765-4321');
    await form.getByRole('textbox', { name: 'Cliente', exact: true }).fill('Lia Prado Souza');
    await form.getByRole('button', { name: 'Salvar Alterações' }).click();
    await toast(page, 'OS atualizada com sucesso').waitFor();
    await form.waitFor({ state: 'detached' });
    await card(page, os.identifierNumber).getByText('Lia Prado Souza').waitFor();

    const { body } = await callApi(server, 'GET', `/os/${os.id}`, { token: account.token });
    const saved = body.data;
    assert.equal(saved.customer, 'Lia Prado Souza');
    assert.deepEqual([saved.value, saved.offsetValue, saved.totalValue], ['1500.00', '250.50', '1750.50']);
    // What the form does not show stays as it was.
    assert.deepEqual([saved.customerAddress.latitude, saved.customerAddress.longitude], ['-23.5', '-46.6']);
    assert.equal(saved.contact.relationship, 'Filho');
    assert.equal(saved.status, 'Recebida');

    assert.equal((await callApi(server, 'PATCH', `/os/${os.id}/status`, { token: account.token, body: { status: 'Concluída' } })).status, 200);
    await page.reload();
    await cardIn(page, 'Concluídas', os.identifierNumber).click();
    await page.getByRole('dialog', { name: os.identifierNumber }).getByRole('button', { name: 'Editar' }).click();
    await toast(page, 'OS concludeda ou cancelada nao pode ser editada').waitFor();
    assert.equal(await page.getByRole('dialog', { name: 'Editar OS' }).count(), 0);
  });

  test('a typology of one’s own is created, found by the search, kept while an order uses it and then removed; an edited default is restored', async () => {
    await page.goto(`${server.url}/settings?tab=typologies`);
    const typologies = page.getByRole('region', { name: 'Tipologias' });
    const row = (code) => typologies.getByRole('row').filter({ has: page.getByText(code, { exact: true }) });
    await row('A413').waitFor();

    await typologies.getByRole('button', { name: 'Nova Tipologia' }).click();
    const form = page.getByRole('dialog', { name: 'Nova Tipologia' });
    await form.getByLabel('Código').fill('Z900');
    await form.getByLabel('Prazo (dias)').fill('0');
    await form.getByRole('button', { name: 'Criar' }).click();
    await form.getByText('Nome é obrigatório').waitFor();
    await form.getByText('Prazo deve ser um número positivo').waitFor();
    await form.getByLabel('Nome').fill('Vistoria rural');
    await form.getByLabel('Prazo (dias)').fill('12');
    await form.getByLabel('Cor', { exact: true }).fill('#1a2B3c');
    await form.getByRole('button', { name: 'Criar' }).click();
    await toast(page, 'Tipologia criada com sucesso!').waitFor();
    await form.waitFor({ state: 'detached' });
    await row('Z900').getByText('Personalizada').waitFor();
    await row('Z900').getByText('12 dias').waitFor();

    // The search reaches the server after a pause in the typing.
    await typologies.getByPlaceholder('Buscar tipologias...').fill('rural');
    await row('A413').waitFor({ state: 'detached' });
    assert.equal(await typologies.getByRole('row').count(), 2, 'the header and the one typology found');
    await typologies.getByPlaceholder('Buscar tipologias...').fill('');
    await row('A413').waitFor();

    // In use by an order: the server refuses, the confirmation stays with its message.
    const { body: list } = await callApi(server, 'GET', '/typologies?search=Z900', { token: account.token });
    const own = list.data.find((t) => t.code === 'Z900');
    const order = await apiOrder(server, account, { typologyId: own.id, deadline: '2099-12-31' });
    await row('Z900').getByRole('button', { name: 'Ações de Z900' }).click();
    await page.getByRole('menuitem', { name: 'Excluir' }).click();
    const confirm = page.getByRole('dialog', { name: 'Excluir Tipologia' });
    await confirm.getByText('Tem certeza que deseja excluir a tipologia "Vistoria rural"? Esta ação não pode ser desfeita.').waitFor();
    await confirm.getByRole('button', { name: 'Excluir' }).click();
    await page.locator('[data-sonner-toast]').getByText(/está em uso em 1 OS/).waitFor();
    await confirm.waitFor();
    await confirm.getByRole('button', { name: 'Cancelar' }).click();

    assert.equal((await callApi(server, 'DELETE', `/os/${order.id}`, { token: account.token })).status, 200);
    await row('Z900').getByRole('button', { name: 'Ações de Z900' }).click();
    await page.getByRole('menuitem', { name: 'Excluir' }).click();
    await confirm.getByRole('button', { name: 'Excluir' }).click();
    await toast(page, 'Tipologia removida com sucesso!').waitFor();
    await confirm.waitFor({ state: 'detached' });
    await row('Z900').waitFor({ state: 'detached' });

    // An untouched default offers only "Editar"; once edited it is restored by "Restaurar Padrão".
    await row('B437').getByRole('button', { name: 'Ações de B437' }).click();
    assert.deepEqual(await page.getByRole('menuitem').allTextContents(), ['Editar']);
    await page.getByRole('menuitem', { name: 'Editar' }).click();
    const edit = page.getByRole('dialog', { name: 'Editar Tipologia' });
    await edit.getByLabel('Nome').fill('Residencial editada');
    await edit.getByRole('button', { name: 'Salvar' }).click();
    await toast(page, 'Tipologia atualizada com sucesso!').waitFor();
    await row('B437').getByText('Editada', { exact: true }).waitFor();
    await row('B437').getByRole('button', { name: 'Ações de B437' }).click();
    await page.getByRole('menuitem', { name: 'Restaurar Padrão' }).click();
    await confirm.getByRole('button', { name: 'Excluir' }).click();
    // The toast of the earlier removal may still be on screen.
    await toast(page, 'Tipologia removida com sucesso!').last().waitFor();
    await row('B437').getByText('Editada', { exact: true }).waitFor({ state: 'detached' });
    await row('B437').getByText('Avaliação de imóvel residencial').waitFor();
  });

  test('drag and drop follows the transition rules: an expired card is refused on "Em Andamento", a cancellation is confirmed and then final', async () => {
    const a = await apiOrder(server, account, { customer: 'Caso A', deadline: '2099-12-31' });
    const b = await apiOrder(server, account, { customer: 'Caso B', deadline: '2099-12-31' });
    await openBoard(page, server);
    await cardIn(page, 'Recebidas', a.identifierNumber).waitFor();

    // A plain click still opens the details.
    await card(page, a.identifierNumber).click();
    await page.getByRole('dialog').getByRole('heading', { name: a.identifierNumber }).waitFor();
    await page.keyboard.press('Escape');

    await pointerDrag(page, card(page, a.identifierNumber), column(page, 'Vencidas'));
    await cardIn(page, 'Vencidas', a.identifierNumber).waitFor();

    // While an expired card is dragged only the columns it may go to are marked.
    await pointerDrag(page, card(page, a.identifierNumber), column(page, 'Em Andamento'), { release: false });
    assert.deepEqual(await marks(page), {
      Recebida: 'none',
      'Em Andamento': 'none',
      Pausada: 'none',
      Vencida: 'none',
      'Assinatura Pendente': 'allowed',
      Concluída: 'allowed',
      Cancelada: 'none',
    });
    await page.mouse.up();
    await toast(page, 'Uma OS vencida só pode ser movida para Concluída ou Assinatura Pendente').waitFor();
    assert.equal(await cardIn(page, 'Vencidas', a.identifierNumber).count(), 1);

    // Cancelling asks first; "Não, manter" leaves the card where it is.
    await pointerDrag(page, card(page, b.identifierNumber), column(page, 'Canceladas'));
    let confirm = page.getByRole('dialog', { name: 'Confirmar cancelamento' });
    await confirm.getByRole('button', { name: 'Não, manter' }).click();
    await confirm.waitFor({ state: 'detached' });
    assert.equal(await cardIn(page, 'Recebidas', b.identifierNumber).count(), 1);

    await pointerDrag(page, card(page, b.identifierNumber), column(page, 'Canceladas'));
    confirm = page.getByRole('dialog', { name: 'Confirmar cancelamento' });
    // The change is made by the confirm button itself: its request is awaited, so a click that
    // did not reach the button fails here rather than as a missing card.
    const patched = page.waitForResponse((r) => r.request().method() === 'PATCH' && r.url().endsWith(`/os/${b.id}/status`));
    // Seen once in a full run: no answer to the PATCH within 30 s. Say what the page was doing.
    const failedRequests = [];
    const onFailed = (r) => failedRequests.push(`${r.method()} ${r.url()}: ${r.failure()?.errorText}`);
    page.on('requestfailed', onFailed);
    await confirm.getByRole('button', { name: 'Sim, cancelar' }).click();
    const answer = await patched.catch(async (error) => {
      const open = await confirm.isVisible().catch(() => 'unknown');
      throw new Error(`${error.message}; dialog still open: ${open}; failed requests: ${failedRequests.join(' | ') || 'none'}`);
    });
    page.off('requestfailed', onFailed);
    assert.equal(answer.status(), 200);
    await cardIn(page, 'Canceladas', b.identifierNumber).waitFor();

    await pointerDrag(page, card(page, b.identifierNumber), column(page, 'Recebidas'), { release: false });
    assert.ok(Object.values(await marks(page)).every((m) => m === 'none'), 'a cancelled card marks no column');
    await page.mouse.up();
    await toast(page, 'Uma OS cancelada não pode ser movida para outro status').waitFor();
    assert.equal(await cardIn(page, 'Canceladas', b.identifierNumber).count(), 1);

    const { body } = await callApi(server, 'GET', '/os', { token: account.token });
    assert.deepEqual(
      Object.fromEntries(body.data.map((o) => [o.identifierNumber, o.status])),
      { [a.identifierNumber]: 'Vencida', [b.identifierNumber]: 'Cancelada' },
    );
  });

  test('a card moves between columns with the keyboard', async () => {
    const os = await apiOrder(server, account, { customer: 'Teclado', deadline: '2099-12-31' });
    await openBoard(page, server);
    const source = cardIn(page, 'Recebidas', os.identifierNumber);
    await source.focus();
    await page.keyboard.press('Space');
    await page.locator('[data-mark="allowed"]').first().waitFor();
    // The board measures its columns just after the pick-up; on a busy machine the first arrow
    // can arrive before that and move nothing. A press that moved nothing is pressed again; a
    // press that lands anywhere but the expected column fails the test.
    const overStatus = () =>
      page.evaluate(() => document.querySelector('[data-mark="allowed-over"]')?.getAttribute('data-status') ?? null);
    const arrowRightTo = async (expected) => {
      const before = await overStatus();
      for (let attempt = 0; attempt < 3; attempt += 1) {
        await page.keyboard.press('ArrowRight');
        const deadline = Date.now() + 3000;
        let now = before;
        while (now === before && Date.now() < deadline) {
          await page.waitForTimeout(100);
          now = await overStatus();
        }
        if (now !== before) {
          assert.equal(now, expected);
          return;
        }
      }
      assert.fail(`the card never moved over "${expected}"`);
    };
    await arrowRightTo('Em Andamento');
    await arrowRightTo('Pausada');
    await page.keyboard.press('Space');
    await cardIn(page, 'Pausadas', os.identifierNumber).waitFor();
    const { body } = await callApi(server, 'GET', `/os/${os.id}`, { token: account.token });
    assert.equal(body.data.status, 'Pausada');
  });

  test('the chosen view survives a reload', async () => {
    await openBoard(page, server);
    await page.getByRole('button', { name: 'Tabela' }).click();
    await page.getByTestId('status-board').waitFor({ state: 'detached' });
    await page.reload();
    await page.getByRole('button', { name: 'Tabela', pressed: true }).waitFor();
    assert.equal(await page.getByTestId('status-board').count(), 0);
    await page.getByRole('button', { name: 'Kanban' }).click();
    await page.reload();
    await page.getByTestId('status-board').waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('tarvo-os-view-mode')), 'kanban');
  });
});
