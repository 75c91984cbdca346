// The settings page end to end in Chromium against the real API server (browser mode, SQLite in
// a temp folder): the tab and field an address names, also reached from the notification bell;
// the system form saved with an emptied base folder; the profile with its masks, the CEP fill and
// the session's name; the folder tools outside the desktop app.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { startFakeCep } from '../lib/fake-cep.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';
import { apiAccount as registerAccount, openSignedInPage } from '../lib/session.mjs';

// Low enough that the contract number field starts below the fold.
const VIEWPORT = { width: 1280, height: 420 };

let browser;
let fakeCep;

before(async () => {
  [browser, fakeCep] = await Promise.all([launchChromium(), startFakeCep()]);
});

after(async () => {
  await browser?.close();
  await fakeCep?.close();
});

const apiAccount = (server, name) => registerAccount(server, name, { tag: 'settings', fields: { companyName: 'Castro Engenharia' } });
const openPage = (server, account) => openSignedInPage(browser, server, account, { viewport: VIEWPORT, prepare: (context) => fakeCep.serve(context) });

const toast = (page, text) => page.locator('[data-sonner-toast]').getByText(text, { exact: true });

/** Whether the element lies wholly inside the window, once a smooth scroll has had time to end. */
async function waitInView(locator) {
  await locator.page().waitForFunction(
    (el) => {
      const r = el.getBoundingClientRect();
      return r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight;
    },
    await locator.elementHandle(),
    { timeout: 5000 },
  );
}

// The page brings a fragment's field into view this long after its forms have loaded.
const FRAGMENT_SCROLL_DELAY_MS = 100;

/**
 * Whether anything in the page scrolled by the time a fragment's scroll would have begun. Called
 * once the forms show: the page's timer, if it set one, was set as the loaded page was committed,
 * so a timer of the same length set two frames later runs after it, and two frames after that a
 * smooth scroll has moved. Ordered by the page's own event loop, not by a guess of time.
 */
async function scrolledAfterAnyFragmentTimer(page) {
  return page.evaluate(async (delay) => {
    let scrolled = false;
    const onScroll = () => {
      scrolled = true;
    };
    document.addEventListener('scroll', onScroll, true);
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    await frame();
    await frame();
    await new Promise((resolve) => setTimeout(resolve, delay));
    await frame();
    await frame();
    document.removeEventListener('scroll', onScroll, true);
    return scrolled;
  }, FRAGMENT_SCROLL_DELAY_MS);
}

async function inView(locator) {
  return locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return r.top >= 0 && r.bottom <= window.innerHeight;
  });
}

describe('settings page against the real server', () => {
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

  test('"/settings?tab=user#contractNumber" opens "Usuário" with the contract number in view, also from the bell while on "Sistema"', async () => {
    await page.goto(`${server.url}/settings?tab=user#contractNumber`);
    const contract = page.getByLabel('Número do Contrato');
    await contract.waitFor();
    assert.equal(await page.getByRole('tab', { name: 'Usuário' }).getAttribute('aria-selected'), 'true');
    await waitInView(contract);

    // Back on "Sistema", scrolled to the top: the bell's contract notice leads to the field again.
    await page.getByRole('tab', { name: 'Sistema' }).click();
    await page.getByLabel('Caminho base').waitFor();
    await page.locator('main').evaluate((main) => main.scrollTo(0, 0));
    await page.getByRole('button', { name: /^Notificações/ }).click();
    await page.getByRole('menuitem', { name: /Número do contrato ausente/ }).click();
    await contract.waitFor();
    assert.equal(await page.getByRole('tab', { name: 'Usuário' }).getAttribute('aria-selected'), 'true');
    await waitInView(contract);

    // Opened from another page too.
    await page.goto(`${server.url}/service-orders`);
    await page.getByRole('button', { name: 'Nova OS' }).waitFor();
    await page.getByRole('button', { name: /^Notificações/ }).click();
    await page.getByRole('menuitem', { name: /Número do contrato ausente/ }).click();
    await contract.waitFor();
    await waitInView(contract);
  });

  test('without a fragment nothing is scrolled, and "Sistema" is the tab', async () => {
    await page.goto(`${server.url}/settings?tab=user`);
    const contract = page.getByLabel('Número do Contrato');
    await contract.waitFor();
    assert.equal(await scrolledAfterAnyFragmentTimer(page), false, 'nothing scrolls');
    assert.equal(await inView(contract), false, 'the field stays below the fold');
    await page.goto(`${server.url}/settings`);
    await page.getByLabel('Caminho base').waitFor();
    assert.equal(await page.getByRole('tab', { name: 'Sistema' }).getAttribute('aria-selected'), 'true');
  });

  test('saving the system form with an emptied "Caminho base" sends no defaultOsPath', async () => {
    const saved = await callApi(server, 'PUT', '/settings', {
      token: account.token,
      body: { companyName: 'Castro Engenharia', defaultOsPath: '/home/helena/OS', whatsappMessage: 'Olá {NOME_CLIENTE}' },
    });
    assert.equal(saved.status, 200, JSON.stringify(saved.body));
    await page.goto(`${server.url}/settings`);
    const path = page.getByLabel('Caminho base');
    await path.waitFor();
    assert.equal(await path.inputValue(), '/home/helena/OS');
    assert.equal(await page.getByLabel('Mensagem padrão').inputValue(), 'Olá {NOME_CLIENTE}');
    await path.fill('');
    await page.getByLabel('Mensagem padrão').fill('Bom dia, {NOME_CLIENTE}!');

    const put = page.waitForRequest((r) => r.method() === 'PUT' && new URL(r.url()).pathname === '/api/settings');
    await page.getByRole('button', { name: 'Salvar Preferências' }).click();
    const body = (await put).postDataJSON();
    assert.deepEqual(body, { companyName: 'Castro Engenharia', whatsappMessage: 'Bom dia, {NOME_CLIENTE}!' });
    assert.equal('defaultOsPath' in body, false);
    await toast(page, 'Configurações do sistema salvas!').waitFor();

    const now = await callApi(server, 'GET', '/settings', { token: account.token });
    assert.deepEqual(now.body.data, { companyName: 'Castro Engenharia', defaultOsPath: '', whatsappMessage: 'Bom dia, {NOME_CLIENTE}!' });
    // The form is not reloaded after saving; a new visit shows what the server holds.
    await page.reload();
    await page.getByLabel('Caminho base').waitFor();
    assert.equal(await page.getByLabel('Caminho base').inputValue(), '');
  });

  test('the profile keeps its masks, fills the address from the CEP and renames the session’s user', async () => {
    await page.goto(`${server.url}/settings?tab=user`);
    const name = page.getByLabel('Nome', { exact: true });
    await name.waitFor();
    assert.equal(await name.inputValue(), 'Helena Castro');
    await name.fill('Helena C. Prado');
    await page.getByLabel('CPF').fill('');
    await page.getByLabel('CPF').pressSequentially('12345678901');
    assert.equal(await page.getByLabel('CPF').inputValue(), '123.456.789-01');
    await page.getByLabel('CNPJ').pressSequentially('12345678000195');
    assert.equal(await page.getByLabel('CNPJ').inputValue(), '12.345.678/0001-95');
    await page.getByLabel('Número do Contrato').fill('4321/2023');
    await page.getByLabel('CEP').fill('');
    await page.getByLabel('CEP').pressSequentially('01001000');
    assert.equal(await page.getByLabel('CEP').inputValue(), '01001-000');
    await page.waitForFunction(() => document.getElementById('street')?.value === 'Praça da Sé');
    assert.equal(await page.getByLabel('Complemento').inputValue(), 'lado ímpar');
    assert.equal(await page.getByLabel('Cidade').inputValue(), 'São Paulo');
    assert.equal(await page.getByLabel('Estado').inputValue(), 'SP');
    assert.equal(await page.getByLabel('Número', { exact: true }).inputValue(), '1148');

    await page.getByRole('button', { name: 'Salvar Preferências' }).click();
    await toast(page, 'Dados do usuário salvos!').waitFor();
    const profile = await callApi(server, 'GET', '/settings/profile', { token: account.token });
    assert.deepEqual(
      { ...profile.body.data, hasGmailIntegration: undefined },
      {
        name: 'Helena C. Prado',
        companyName: 'Castro Engenharia',
        cpf: '123.456.789-01',
        cnpj: '12.345.678/0001-95',
        contractNumber: '4321/2023',
        address: { addressLine1: 'Praça da Sé', number: '1148', addressLine2: 'lado ímpar', neighborhood: 'Sé', city: 'São Paulo', state: 'SP', zipCode: '01001-000' },
        hasGmailIntegration: undefined,
      },
    );
    const session = JSON.parse(await page.evaluate(() => localStorage.getItem('auth-storage')));
    assert.equal(session.state.user.name, 'Helena C. Prado');
    assert.equal(session.state.token, account.token);
    assert.equal(session.state.isAuthenticated, true);
  });

  test('outside the desktop app the migration asks for a destination first, and the sync and native actions say they need the app', async () => {
    await page.goto(`${server.url}/settings`);
    await page.getByLabel('Caminho base').waitFor();
    await page.getByRole('button', { name: 'Migrar pasta base' }).click();
    await toast(page, 'Defina e salve o caminho base (destino) antes de migrar.').waitFor();
    await page.getByRole('button', { name: 'Sincronizar Pastas' }).click();
    await toast(page, 'Ação disponível apenas no app desktop.').waitFor(); // not "0 pastas encontradas"
    assert.equal(await page.getByText(/pastas encontradas/).count(), 0);
    await toast(page, 'Ação disponível apenas no app desktop.').waitFor({ state: 'detached', timeout: 10000 });
    // A destination typed (not saved) is taken; the picker is the desktop app's, so nothing moves.
    await page.getByLabel('Caminho base').fill('/home/helena/OS');
    await page.getByRole('button', { name: 'Migrar pasta base' }).click();
    await toast(page, 'Ação disponível apenas no app desktop.').waitFor(); // said, not silently ignored
    // The folder picker, too, says that it needs the desktop app.
    await toast(page, 'Ação disponível apenas no app desktop.').waitFor({ state: 'detached', timeout: 10000 });
    await page.getByRole('button', { name: 'Selecionar pasta' }).click();
    await toast(page, 'Ação disponível apenas no app desktop.').waitFor();
    // By this later answer the migration's steps are long over: it asked nothing and left the button usable.
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Migrar pasta base' }).isEnabled(), true);
    assert.equal(await page.getByLabel('Caminho base').inputValue(), '/home/helena/OS');
    // "Tipologias" still holds the typology manager.
    await page.getByRole('tab', { name: 'Tipologias' }).click();
    await page.getByText('B437', { exact: true }).first().waitFor();
  });
});
