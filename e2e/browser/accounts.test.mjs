// Accounts end to end in Chromium against the real API server (browser mode, SQLite in a temp
// folder): registration with the CEP auto-fill, sign-in and sign-out, the session across reloads,
// password recovery by the e-mailed code, the token refresh (a late one of an earlier session
// included), and the notification bell.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { startFakeCep } from '../lib/fake-cep.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';

const PASSWORD = 'senha-forte-1';
let browser;
let fakeCep;
let emailCounter = 0;

before(async () => {
  [browser, fakeCep] = await Promise.all([launchChromium(), startFakeCep()]);
});

after(async () => {
  await browser?.close();
  await fakeCep?.close();
});

function uniqueEmail(tag) {
  emailCounter += 1;
  return `${tag}.${process.pid}.${emailCounter}@example.com`;
}

/** A fresh browser context whose only way out is the server under test and the fake CEP service. */
async function openPage(server) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const origin = new URL(server.url).origin;
  await context.route((url) => url.origin !== origin, (route) => route.abort()); // nothing reaches the Internet
  await fakeCep.serve(context); // registered last, so it is asked first
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  return { context, page, pageErrors };
}

const pathOf = (page) => new URL(page.url()).pathname;
const historyFrom = (page) => page.evaluate(() => history.state?.usr?.from ?? null);
const storedSession = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('auth-storage') ?? 'null'));

async function waitForPath(page, pathname) {
  await page.waitForURL((url) => url.pathname === pathname, { timeout: 10000 });
}

async function headerShows(page, title) {
  await page.getByTestId('page-heading').getByText(title, { exact: true }).waitFor();
}

const toast = (page, text) => page.locator('[data-sonner-toast]').getByText(text, { exact: true });

async function toastShows(page, text) {
  await toast(page, text).last().waitFor();
}

/** An account made through the API, for the flows that do not test registration itself. */
async function apiAccount(server, name, tag) {
  const email = uniqueEmail(tag);
  const { status, body } = await callApi(server, 'POST', '/auth/register', {
    body: {
      name,
      email,
      password: PASSWORD,
      professionId: 2,
      address: { zipCode: '50030-230', street: 'Avenida Marquês de Olinda', number: '10', neighborhood: 'Recife', city: 'Recife', state: 'PE' },
    },
  });
  assert.equal(status, 201, JSON.stringify(body));
  return { name, email };
}

async function signIn(page, server, email, password = PASSWORD, path = '/login') {
  if (pathOf(page) !== path || !page.url().startsWith(server.url)) await page.goto(`${server.url}${path}`);
  await page.getByLabel('E-mail', { exact: true }).fill(email);
  await page.getByLabel('Senha', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Entrar', exact: true }).click();
}

async function openUserMenu(page) {
  await page.getByRole('button', { name: 'Menu do usuário' }).click();
  return page.getByRole('menu');
}

describe('accounts against the real server', () => {
  let server;
  let context;
  let page;
  let pageErrors;

  before(async () => {
    server = await startTarvoServer();
  });
  after(async () => {
    await server?.stop();
  });
  beforeEach(async () => {
    ({ context, page, pageErrors } = await openPage(server));
  });
  afterEach(async () => {
    await context?.close();
    assert.deepEqual(pageErrors, [], 'the page threw');
  });

  test('registration fills the address from the CEP, creates the account and lands on /dashboard; a reload keeps the session', async () => {
    const email = uniqueEmail('registro');
    await page.goto(`${server.url}/register`);
    await page.getByRole('heading', { name: 'Criar sua conta' }).waitFor();

    await page.getByLabel('Nome Completo').fill('Ana Lima');
    await page.getByLabel('Profissão').selectOption('2');
    await page.getByLabel('E-mail', { exact: true }).fill(email);
    await page.getByLabel('Telefone').pressSequentially('11987654321');
    await page.getByLabel('CPF').pressSequentially('12345678901');
    await page.getByLabel('Complemento').fill('texto que a consulta substitui');

    const requestsBefore = fakeCep.requests.length;
    await page.getByLabel('CEP').pressSequentially('01001000');
    await assertFieldValues(page, {
      CEP: '01001-000',
      'Rua/Logradouro': 'Praça da Sé',
      Bairro: 'Sé',
      Cidade: 'São Paulo',
      Complemento: 'lado ímpar',
      Estado: 'SP',
      Telefone: '11 98765-4321',
      CPF: '123.456.789-01',
    });
    assert.deepEqual(fakeCep.requests.slice(requestsBefore), ['/ws/01001000/json/']);

    await page.getByLabel('Número').fill('100');
    await page.getByLabel('Senha', { exact: true }).fill(PASSWORD);
    await page.getByLabel('Confirmar Senha').fill(PASSWORD);
    await page.getByRole('button', { name: 'Criar conta' }).click();

    await toastShows(page, 'Conta criada com sucesso!');
    await waitForPath(page, '/dashboard');
    await headerShows(page, 'Dashboard');
    const session = await storedSession(page);
    assert.equal(session.version, 0);
    assert.equal(session.state.isAuthenticated, true);
    assert.equal(session.state.user.email, email);

    // What the form sent is what the server stored: masked texts, the filled address, the profession.
    const row = await server.sqlite(
      `SELECT name, phone, cpf, cnpj, profession_id, zip_code, address_line1, address_number, address_line2, neighborhood, city, state FROM users WHERE email = '${email}'`,
    );
    assert.equal(row, 'Ana Lima|11 98765-4321|123.456.789-01||2|01001-000|Praça da Sé|100|lado ímpar|Sé|São Paulo|SP');

    await page.reload();
    await headerShows(page, 'Dashboard');
    assert.equal(pathOf(page), '/dashboard');
    const menu = await openUserMenu(page);
    await menu.getByText(email).waitFor();
  });

  test('signing out on /invoicing and signing in again lands on /invoicing with the welcome toast', async () => {
    const { name, email } = await apiAccount(server, 'Bruno Souza', 'sair');
    await signIn(page, server, email);
    await waitForPath(page, '/dashboard');
    await toastShows(page, `Bem vindo ${name}`);
    await toast(page, `Bem vindo ${name}`).waitFor({ state: 'detached', timeout: 8000 }); // a short welcome

    await page.getByRole('link', { name: 'Faturamento' }).click();
    await headerShows(page, 'Faturamento');
    const menu = await openUserMenu(page);
    await menu.getByRole('menuitem', { name: 'Sair' }).click();

    await waitForPath(page, '/login');
    assert.deepEqual(await historyFrom(page), { pathname: '/invoicing', search: '', hash: '' });
    assert.equal((await storedSession(page)).state.isAuthenticated, false);

    await signIn(page, server, email);
    await waitForPath(page, '/invoicing');
    await headerShows(page, 'Faturamento');
    await toastShows(page, `Bem vindo ${name}`);
  });

  test('a wrong password shows "E-mail ou senha incorretos." and stays on /login', async () => {
    const { email } = await apiAccount(server, 'Carla Dias', 'errada');
    await signIn(page, server, email, 'nao-e-esta');
    await toastShows(page, 'E-mail ou senha incorretos.');
    assert.equal(pathOf(page), '/login');
    assert.equal((await storedSession(page))?.state?.isAuthenticated ?? false, false);
    await page.getByRole('button', { name: 'Entrar', exact: true }).waitFor(); // enabled again
    assert.equal(await page.getByRole('button', { name: 'Entrar', exact: true }).isEnabled(), true);
  });

  test('password recovery with the e-mailed code, then sign-in with the new password', async () => {
    const { email } = await apiAccount(server, 'Davi Melo', 'recuperar');
    const mailsBefore = (await server.mails()).length;

    await page.goto(`${server.url}/login`);
    await page.getByRole('link', { name: 'Esqueceu a senha?' }).click();
    await waitForPath(page, '/password-recovery');
    await page.getByLabel('E-mail', { exact: true }).fill(email);
    await page.getByRole('button', { name: 'Enviar código' }).click();
    await toastShows(page, 'Código enviado para seu e-mail!');
    await page.getByText(`Informe o código enviado para ${email} e sua nova senha`).waitFor();

    const mails = (await server.mails()).slice(mailsBefore).filter((m) => m.includes(`<${email}>`));
    assert.equal(mails.length, 1, 'one recovery mail for the address');
    const code = /(?<![\d])(\d{6})(?![\d])/.exec(mails[0].split(/\r?\n\r?\n/).slice(1).join('\n'))?.[1];
    assert.ok(code, `no 6-digit code in the mail:\n${mails[0]}`);

    const newPassword = 'outra-senha-2';
    await page.getByLabel('Código de verificação').fill(code);
    await page.getByLabel('Nova senha').fill(newPassword);
    await page.getByRole('button', { name: 'Redefinir senha' }).click();
    await toastShows(page, 'Senha redefinida com sucesso!');
    await waitForPath(page, '/login');

    await signIn(page, server, email, PASSWORD);
    await toastShows(page, 'E-mail ou senha incorretos.');
    await signIn(page, server, email, newPassword);
    await waitForPath(page, '/dashboard');
  });

  test('the link of the recovery mail sets a new password once; opened again it is refused', async () => {
    const { email } = await apiAccount(server, 'Gil Prado', 'link');
    const mailsBefore = (await server.mails()).length;
    const asked = await callApi(server, 'POST', '/auth/forgot-password', { body: { email } });
    assert.equal(asked.status, 200, JSON.stringify(asked.body));
    const mails = (await server.mails()).slice(mailsBefore).filter((m) => m.includes(`<${email}>`));
    assert.equal(mails.length, 1, 'one recovery mail for the address');
    const link = /https?:\/\/\S+\/reset-password\?token=[\w-]+/.exec(mails[0])?.[0];
    assert.ok(link?.startsWith(`${server.url}/`), `no link to this server in the mail:\n${mails[0]}`);

    await page.goto(link);
    await page.getByText('Digite sua nova senha abaixo').waitFor();
    // Seven characters pass the form's own rule but not the server's: the reason shows under
    // the field, and the refused attempt does not spend the link.
    await page.getByLabel('Nova senha', { exact: true }).fill('curta77');
    await page.getByLabel('Confirmar senha', { exact: true }).fill('curta77');
    await page.getByRole('button', { name: 'Redefinir senha' }).click();
    await toastShows(page, 'Erro ao redefinir senha');
    await page.getByText('Senha deve ter no mínimo 8 caracteres').waitFor();
    assert.equal(new URL(page.url()).pathname, '/reset-password');

    const newPassword = 'pelo-link-3';
    await page.getByLabel('Nova senha', { exact: true }).fill(newPassword);
    await page.getByLabel('Confirmar senha', { exact: true }).fill(newPassword);
    await page.getByRole('button', { name: 'Redefinir senha' }).click();
    await toastShows(page, 'Senha redefinida com sucesso');
    await waitForPath(page, '/login');

    // The link is spent: the server's own words, then back to the sign-in screen.
    await page.goto(link);
    await page.getByRole('heading', { name: 'Token inválido' }).waitFor();
    await toastShows(page, 'Token inválido ou expirado.');
    await page.getByRole('button', { name: 'Solicitar novo token' }).waitFor();
    await waitForPath(page, '/login');

    await signIn(page, server, email, newPassword);
    await waitForPath(page, '/dashboard');
  });

  test('the bell lists the three missing settings of a new account and "Tudo ok! ✅" once they are present', async () => {
    const { email } = await apiAccount(server, 'Elisa Rocha', 'sino');
    await signIn(page, server, email);
    await waitForPath(page, '/dashboard');

    const bell = page.getByRole('button', { name: /^Notificações/ });
    await page.getByTestId('notification-badge').filter({ hasText: '3' }).waitFor();
    await bell.click();
    const titles = ['📁 Pasta não configurada', '📧 Gmail não conectado', '🔢 Número do contrato ausente'];
    await page.getByRole('menuitem', { name: /Número do contrato ausente/ }).waitFor();
    const shown = (await page.getByRole('menu').getByRole('menuitem').allTextContents())
      .map((text) => titles.find((title) => text.startsWith(title)))
      .filter(Boolean);
    assert.deepEqual(shown, titles); // in the order folder, gmail, contract

    // The contract notification leads to the settings' user tab and its field.
    await page.getByRole('menuitem', { name: /Número do contrato ausente/ }).click();
    await page.waitForURL((url) => url.pathname === '/settings' && url.search === '?tab=user' && url.hash === '#contractNumber');

    // Base folder and contract number through the API; the Gmail flag only the server sets.
    const { token } = (await storedSession(page)).state;
    const settings = await callApi(server, 'PUT', '/settings', { token, body: { defaultOsPath: '/home/elisa/OS' } });
    assert.equal(settings.status, 200, JSON.stringify(settings.body));
    const profile = await callApi(server, 'PUT', '/settings/profile', {
      token,
      body: { name: 'Elisa Rocha', contractNumber: '123.456-7', address: { addressLine1: '' } },
    });
    assert.equal(profile.status, 200, JSON.stringify(profile.body));

    await bell.click(); // every opening loads the list again
    await page.getByRole('menuitem', { name: /Gmail não conectado/ }).waitFor();
    assert.equal(await page.getByRole('menuitem', { name: /Pasta não configurada|Número do contrato/ }).count(), 0);
    await page.keyboard.press('Escape');

    await server.sqlite(
      `UPDATE profiles SET has_gmail_integration = 1 WHERE user_id = (SELECT id FROM users WHERE email = '${email}')`,
    );
    await bell.click();
    await page.getByRole('menu').getByText('Tudo ok! ✅', { exact: true }).waitFor();
    assert.equal(await page.getByTestId('notification-badge').count(), 0);
  });
});

describe('an access token that has expired, renewed by a server whose tokens live 15 minutes', () => {
  // The page's server gives tokens of the usual lifetime; a second server on the same database
  // and secret gives the one-second token that the page starts with. So the one renewal the test
  // is about gives a token that no slowness of this machine lets expire before the test ends.
  let server;
  let shortLived;
  let context;
  let page;
  let pageErrors;

  before(async () => {
    server = await startTarvoServer();
    shortLived = await startTarvoServer({ shareWith: server, args: ['--access-token-ttl', '1'] });
  });
  after(async () => {
    await shortLived?.stop();
    await server?.stop();
  });
  beforeEach(async () => {
    ({ context, page, pageErrors } = await openPage(server));
  });
  afterEach(async () => {
    await context?.close();
    assert.deepEqual(pageErrors, [], 'the page threw');
  });

  /** A session signed in at the short-lived server, answered once its access token has expired. */
  async function expiredSession(email) {
    const login = await callApi(shortLived, 'POST', '/auth/login', { body: { email, password: PASSWORD } });
    assert.equal(login.status, 200, JSON.stringify(login.body));
    const { user, session, refreshToken } = login.body.data;
    const { exp } = JSON.parse(Buffer.from(session.token.split('.')[1], 'base64url').toString());
    // Past the expiry, by the server's whole-second clock.
    const wait = exp * 1000 - Date.now() + 1100;
    if (wait > 0) await new Promise((ok) => setTimeout(ok, wait));
    return { user, expired: session.token, refreshToken };
  }

  test('three parallel requests after expiry cause exactly one refresh, and all three succeed', async () => {
    const { name, email } = await apiAccount(server, 'Fábio Nunes', 'renovar');
    const { user, expired, refreshToken } = await expiredSession(email);
    await page.goto(`${server.url}/login`);
    await page.evaluate(
      (stored) => localStorage.setItem('auth-storage', stored),
      JSON.stringify({ state: { user, token: expired, refreshToken, isAuthenticated: true }, version: 0 }),
    );

    const watched = ['/api/auth/me', '/api/settings', '/api/settings/profile'];
    const seen = [];
    const refreshes = [];
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/api/auth/refresh') refreshes.push(request.postDataJSON()?.refreshToken);
    });
    page.on('response', (response) => {
      const path = new URL(response.url()).pathname;
      if (watched.includes(path)) seen.push({ path, status: response.status(), auth: response.request().headers().authorization });
    });
    // Hold the refresh until all three 401s are back, so they meet one refresh in flight
    // whatever the timing of this machine.
    let threeRefused;
    const allRefused = new Promise((ok) => (threeRefused = ok));
    page.on('response', () => {
      if (seen.filter((s) => s.status === 401).length >= 3) threeRefused();
    });
    await page.route('**/api/auth/refresh', async (route) => {
      await allRefused;
      await route.continue();
    });

    // Showing the frame asks for the user, the settings and the profile at the same time.
    await page.goto(`${server.url}/dashboard`);
    await page.getByRole('button', { name: 'Menu do usuário' }).getByText(name).waitFor();
    await page.getByTestId('notification-badge').filter({ hasText: '3' }).waitFor();

    assert.deepEqual(refreshes, [refreshToken], 'one refresh, with the stored refresh token');
    const fresh = (await storedSession(page)).state.token;
    assert.notEqual(fresh, expired);
    for (const path of watched) {
      const answers = seen.filter((s) => s.path === path);
      assert.deepEqual(answers.map((s) => s.status), [401, 200], `${path}: ${JSON.stringify(answers)}`);
      assert.deepEqual(answers.map((s) => s.auth), [`Bearer ${expired}`, `Bearer ${fresh}`], path);
    }
    assert.equal(pathOf(page), '/dashboard');
  });

  test('a revoked refresh token ends the session on /login with from set to the page', async () => {
    const { email } = await apiAccount(server, 'Gil Prado', 'revogar');
    const { user, expired, refreshToken } = await expiredSession(email);
    const revoked = await callApi(server, 'POST', '/auth/logout', { body: { refreshToken } });
    assert.equal(revoked.status, 200);
    await page.goto(`${server.url}/login`);
    await page.evaluate(
      (stored) => localStorage.setItem('auth-storage', stored),
      JSON.stringify({ state: { user, token: expired, refreshToken, isAuthenticated: true }, version: 0 }),
    );

    const refreshStatuses = [];
    page.on('response', (response) => {
      if (new URL(response.url()).pathname === '/api/auth/refresh') refreshStatuses.push(response.status());
    });
    await page.goto(`${server.url}/invoicing`);
    await waitForPath(page, '/login');
    await page.getByRole('heading', { name: 'Bem-vindo de volta' }).waitFor();
    assert.deepEqual(refreshStatuses, [401]);
    assert.deepEqual(await historyFrom(page), { pathname: '/invoicing', search: '', hash: '' });
    const stored = await storedSession(page);
    assert.deepEqual(stored, { state: { user: null, token: null, refreshToken: null, isAuthenticated: false }, version: 0 });

    // Signing in again returns to the page the session ended on.
    await signIn(page, server, email, PASSWORD, '/login');
    await waitForPath(page, '/invoicing');
  });
});

describe('an expired access token against a server with a 2-second token lifetime', () => {
  const TTL_SECONDS = 2;
  let server;
  let context;
  let page;
  let pageErrors;

  before(async () => {
    server = await startTarvoServer({ args: ['--access-token-ttl', String(TTL_SECONDS)] });
  });
  after(async () => {
    await server?.stop();
  });
  beforeEach(async () => {
    ({ context, page, pageErrors } = await openPage(server));
  });
  afterEach(async () => {
    await context?.close();
    assert.deepEqual(pageErrors, [], 'the page threw');
  });

  /**
   * Waits until the stored access token's own expiry time has passed. On a loaded machine the
   * page's first requests may outlive the first token and refresh it meanwhile: then the new one
   * is waited for in turn, so the token returned is the one the next request carries.
   */
  async function untilTokenExpired() {
    for (;;) {
      const { token } = (await storedSession(page)).state;
      const { exp } = JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());
      const wait = exp * 1000 - Date.now() + 1100;
      if (wait > 0) await new Promise((ok) => setTimeout(ok, wait));
      if ((await storedSession(page)).state.token === token) return token;
    }
  }

  test('a refresh held past "Sair" and another sign-in leaves the new user signed in', async () => {
    const ana = await apiAccount(server, 'Ana Antiga', 'corrida-a');
    const bia = await apiAccount(server, 'Bia Nova', 'corrida-b');
    await signIn(page, server, ana.email);
    await waitForPath(page, '/dashboard');
    await untilTokenExpired();
    const { refreshToken: anaRefresh } = (await storedSession(page)).state;

    // Ana's refresh is held until Bia is signed in; any other refresh goes through at once.
    let releaseAna;
    const anaReleased = new Promise((ok) => (releaseAna = ok));
    let anaRefreshSeen;
    const anaRefreshArrived = new Promise((ok) => (anaRefreshSeen = ok));
    await page.route('**/api/auth/refresh', async (route) => {
      if (route.request().postDataJSON()?.refreshToken === anaRefresh) {
        anaRefreshSeen();
        await anaReleased;
      }
      await route.continue();
    });
    const logouts = [];
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/api/auth/logout') logouts.push(request.postDataJSON()?.refreshToken);
    });
    // Each refresh spends its token for the next one: Bia's own renewals (her access token
    // lives 2 seconds too) move her on along this chain.
    const renewedTo = new Map();
    page.on('response', async (response) => {
      if (new URL(response.url()).pathname !== '/api/auth/refresh' || response.status() !== 200) return;
      const next = (await response.json().catch(() => null))?.data?.refreshToken;
      if (next) renewedTo.set(response.request().postDataJSON()?.refreshToken, next);
    });
    const latestOf = (token) => {
      for (let hops = 0; renewedTo.has(token) && hops <= renewedTo.size; hops++) token = renewedTo.get(token);
      return token;
    };

    await page.reload(); // Ana's calls meet 401s and wait for her refresh
    await anaRefreshArrived;
    const menu = await openUserMenu(page);
    await menu.getByRole('menuitem', { name: 'Sair' }).click();
    await waitForPath(page, '/login');
    await signIn(page, server, bia.email);
    await waitForPath(page, '/dashboard');
    const { refreshToken: biaRefresh } = (await storedSession(page)).state;
    assert.notEqual(biaRefresh, anaRefresh);

    const anaAnswer = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/auth/refresh' && r.request().postDataJSON()?.refreshToken === anaRefresh);
    releaseAna();
    await anaAnswer; // whether it renews Ana's token or refuses it, it is hers, not Bia's

    // Bia goes on working: a page of hers loads through the API, still signed in as herself.
    await page.getByRole('link', { name: 'Faturamento' }).click();
    await headerShows(page, 'Faturamento');
    await page.getByRole('button', { name: 'Menu do usuário' }).getByText('Bia Nova').waitFor();
    let session = (await storedSession(page)).state;
    for (let tries = 0; session.refreshToken !== latestOf(biaRefresh) && tries < 50; tries++) {
      await new Promise((ok) => setTimeout(ok, 100)); // a renewal's answer still being read
      session = (await storedSession(page)).state;
    }
    const biaNow = latestOf(biaRefresh);
    assert.equal(session.isAuthenticated, true);
    assert.equal(session.user.email, bia.email);
    assert.equal(session.refreshToken, biaNow);
    assert.equal(pathOf(page), '/invoicing');
    assert.ok(!logouts.includes(biaRefresh) && !logouts.includes(biaNow), 'Bia\'s refresh token was never revoked');
    const stillValid = await callApi(server, 'POST', '/auth/refresh', { body: { refreshToken: biaNow } });
    assert.equal(stillValid.status, 200);
  });

});

async function assertFieldValues(page, expected) {
  for (const [label, value] of Object.entries(expected)) {
    const field = page.getByLabel(label, { exact: true });
    await page.waitForFunction(
      ([el, want]) => el.value === want,
      [await field.elementHandle(), value],
      { timeout: 5000 },
    ).catch(async () => {
      assert.fail(`${label}: expected ${JSON.stringify(value)}, found ${JSON.stringify(await field.inputValue())}`);
    });
  }
}
