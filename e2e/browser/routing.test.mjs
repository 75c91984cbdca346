// The built UI in Chromium, served as plain files: path resolution, the two route guards, the
// session restored from local storage, the history after redirects, and the native-command
// wrapper answering its fallbacks outside the desktop host.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { startStaticServer } from '../lib/static-server.mjs';

const SIGN_IN_HEADING = 'Bem-vindo de volta';
const user = { id: 1, name: 'Ana Lima', email: 'ana@example.com' };
const storedSession = JSON.stringify({
  state: { user, token: 'access-token', refreshToken: 'refresh-token', isAuthenticated: true },
  version: 0,
});

let server;
let browser;
let context;
let page;
let pageErrors;

before(async () => {
  server = await startStaticServer();
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

beforeEach(async () => {
  context = await browser.newContext();
  page = await context.newPage();
  pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  page.on('console', (msg) => {
    if (msg.type() === 'error') pageErrors.push(`console: ${msg.text()}`);
  });
});

afterEach(async () => {
  await context?.close();
  assert.deepEqual(pageErrors, [], 'the page reported errors');
});

/** Stores a session before any page script runs, on every page load of this context. */
async function signedIn() {
  await context.addInitScript((text) => localStorage.setItem('auth-storage', text), storedSession);
}

async function shows(heading, pathname) {
  await page.getByRole('heading', { level: 1, name: heading, exact: true }).waitFor();
  await page.waitForURL((url) => url.pathname === pathname, { timeout: 5000 });
}

const location = () => {
  const { pathname, search, hash } = new URL(page.url());
  return { pathname, search, hash };
};

describe('routing and session guard in the browser', () => {
  test('a signed-out visit to a protected page lands on /login and remembers the full location', async () => {
    await page.goto(`${server.url}/settings?tab=user#contractNumber`);
    await shows(SIGN_IN_HEADING, '/login');
    assert.deepEqual(location(), { pathname: '/login', search: '', hash: '' });
    const from = await page.evaluate(() => history.state?.usr?.from);
    assert.deepEqual(from, { pathname: '/settings', search: '?tab=user', hash: '#contractNumber' });
  });

  test('a stored session is restored before the first screen: /login goes straight to /dashboard', async () => {
    await page.goto(`${server.url}/login`);
    await shows(SIGN_IN_HEADING, '/login');
    await page.evaluate((text) => localStorage.setItem('auth-storage', text), storedSession);
    // Record every heading that is ever rendered, to catch a sign-in screen flashing by.
    await context.addInitScript(() => {
      window.__headings = [];
      new MutationObserver(() => {
        for (const h of document.querySelectorAll('h1')) window.__headings.push(h.textContent);
      }).observe(document, { childList: true, subtree: true });
    });
    await page.reload();
    await shows('Dashboard', '/dashboard');
    const headings = await page.evaluate(() => window.__headings);
    assert.ok(!headings.includes(SIGN_IN_HEADING), `headings seen: ${headings.join(', ')}`);
  });

  test('a stored session of another version is ignored and stays stored until the next change', async () => {
    const otherVersion = storedSession.replace('"version":0', '"version":1');
    await context.addInitScript((text) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('auth-storage', text);
        sessionStorage.setItem('seeded', '1');
      }
    }, otherVersion);
    await page.goto(`${server.url}/dashboard`);
    await shows(SIGN_IN_HEADING, '/login');
    assert.equal(await page.evaluate(() => localStorage.getItem('auth-storage')), otherVersion);
  });

  test('paths match without regard to letter case or a trailing slash', async () => {
    await signedIn();
    await page.goto(`${server.url}/Dashboard/`);
    await shows('Dashboard', '/Dashboard/');
    await page.goto(`${server.url}/SERVICE-ORDERS`);
    await shows('Ordens de Serviço', '/SERVICE-ORDERS');
  });

  test('a user turned away from a page lands on its path once a session exists', async () => {
    await page.goto(`${server.url}/settings?tab=user#contractNumber`);
    await shows(SIGN_IN_HEADING, '/login');
    // The session appears (stored, then the UI reloads); the history entry keeps `from`.
    await page.evaluate((text) => localStorage.setItem('auth-storage', text), storedSession);
    await page.reload();
    await shows('Configurações', '/settings');
    assert.deepEqual(location(), { pathname: '/settings', search: '', hash: '' });

    await page.goto(`${server.url}/login`);
    await shows('Dashboard', '/dashboard');
  });

  test('unknown paths end on the dashboard, or on /login with from set to /dashboard', async () => {
    await page.goto(`${server.url}/no/such/page`);
    await shows(SIGN_IN_HEADING, '/login');
    const from = await page.evaluate(() => history.state?.usr?.from);
    assert.deepEqual(from, { pathname: '/dashboard', search: '', hash: '' });

    await signedIn();
    await page.goto(`${server.url}/no/such/page`);
    await shows('Dashboard', '/dashboard');
  });

  test('the back step skips entries that were redirected', async () => {
    await page.goto(`${server.url}/register`);
    await shows('Criar sua conta', '/register');
    await page.goto(`${server.url}/routes`);
    await shows(SIGN_IN_HEADING, '/login');
    await page.goBack();
    await shows('Criar sua conta', '/register');

    await signedIn();
    await page.goto(`${server.url}/tools`);
    await shows('Ferramentas', '/tools');
    await page.goto(`${server.url}/nowhere`); // replaced by "/", then by "/dashboard"
    await shows('Dashboard', '/dashboard');
    await page.getByRole('link', { name: 'Rotas' }).click(); // links push
    await shows('Rotas', '/routes');
    await page.goBack();
    await shows('Dashboard', '/dashboard');
    await page.goBack();
    await shows('Ferramentas', '/tools');
  });
});

describe('native commands outside the desktop host', () => {
  test('fileService answers its fallbacks, writes its four notices and reaches no host', async () => {
    const notices = [];
    page.on('console', (msg) => {
      if (msg.type() === 'warning') notices.push(msg.text());
    });
    await page.goto(`${server.url}/login`);
    await shows(SIGN_IN_HEADING, '/login');
    assert.equal(await page.evaluate(() => typeof window.__TARVO__), 'undefined');

    const requestsBefore = server.requests.length;
    const pageRequests = [];
    page.on('request', (request) => pageRequests.push(request.url()));

    const answers = await page.evaluate(async () => {
      const fs = window.__tarvoDebug.fileService;
      return {
        createOSFolderStructure: await fs.createOSFolderStructure('C:\\OS', 'Ana', '123', '2025', 'MAIO', { city: 'Recife' }),
        openFolder: (await fs.openFolder('C:\\OS')) ?? 'nothing',
        checkPathExists: await fs.checkPathExists('C:\\OS'),
        deleteOSFolder: await fs.deleteOSFolder('C:\\OS\\123'),
        writeFile: (await fs.writeFile('C:\\OS\\a.txt', 'texto')) ?? 'nothing',
        scanOSFolders: await fs.scanOSFolders('C:\\OS', 'Ana'),
        mergeMoveOSFolder: await fs.mergeMoveOSFolder('C:\\a', 'C:\\b'),
        openFolderDialog: await fs.openFolderDialog(),
      };
    });

    assert.deepEqual(answers, {
      createOSFolderStructure: null,
      openFolder: 'nothing',
      checkPathExists: false,
      deleteOSFolder: false,
      writeFile: 'nothing',
      scanOSFolders: [],
      mergeMoveOSFolder: null,
      openFolderDialog: null,
    });
    const notInHost = '[fileService] A interface não está sendo executada dentro do aplicativo desktop Tarvo';
    assert.deepEqual(notices, [
      `${notInHost}; a criação da pasta foi ignorada.`,
      `${notInHost}.`,
      `${notInHost}; a exclusão da pasta foi ignorada.`,
      `${notInHost}; a gravação do arquivo foi ignorada.`,
    ]);
    assert.deepEqual(pageRequests, [], 'the page sent requests');
    assert.equal(server.requests.length, requestsBefore, 'the server was asked for something');
  });
});
