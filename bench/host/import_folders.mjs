// The folder step of an import inside the desktop app: the host under Xvfb with its embedded UI,
// a real tarvo-server on the desktop address (127.0.0.1:8787), a base folder set in the settings,
// and one pasted text of ORDERS orders (default 200). Measures, from the click on "Importar",
// the time until the server answered the import (the report's toasts appear only after the
// folders) and until every order's folder, source copy and stored folderPath exist.
// Usage: node bench/host/import_folders.mjs  (ORDERS=200; TARVO_HOST_BIN, TARVO_SERVER_BIN and
// TARVO_UI_DIST as for the end-to-end suites).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { Desktop, waitFor } from '../../e2e/lib/desktop-session.mjs';
import { callApi, startTarvoServer } from '../../e2e/lib/server.mjs';

const ORDERS = Number(process.env.ORDERS ?? 200);
const here = dirname(new URL(import.meta.url).pathname);

const text = execFileSync('python3', [join(here, '..', 'server', 'gen_import_text.py'), String(ORDERS), 'H'], { encoding: 'utf8' });
const base = mkdtempSync(join(tmpdir(), 'tarvo-bench-import-'));
const server = await startTarvoServer({ args: ['--listen', '127.0.0.1:8787'] });
const desktop = await Desktop.start();
let client;
try {
  client = await desktop.launch();
  const address = { zipCode: '01001-000', street: 'Praça da Sé', number: '1', neighborhood: 'Sé', city: 'São Paulo', state: 'SP' };
  const reg = await callApi(server, 'POST', '/auth/register', {
    body: { name: 'Bench', email: 'bench@example.com', password: 'Bench#2025', professionId: 2, address },
  });
  const { user, session } = reg.body.data;
  await callApi(server, 'PUT', '/settings', { token: session.token, body: { defaultOsPath: base } });
  const stored = JSON.stringify({ state: { user, token: session.token, refreshToken: null, isAuthenticated: true }, version: 0 });
  await client.executeScript(`localStorage.setItem('auth-storage', arguments[0]); location.href = '/service-orders';`, [stored]);

  const click = async (xpath) => {
    const el = await waitFor(async () => (await client.findElements('xpath', xpath))[0], 15000, xpath);
    await client.elementClick(Object.values(el)[0]);
  };
  await click("//button[normalize-space()='Importar']");
  await click("//*[@role='tab' and normalize-space()='Copiar e Colar']");
  const area = await waitFor(async () => (await client.findElements('css selector', 'textarea#import-content'))[0], 10000, 'text area');
  await client.executeScript(
    `const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
     set.call(arguments[0], arguments[1]);
     arguments[0].dispatchEvent(new Event('input', { bubbles: true }));`,
    [area, text],
  );
  const button = await waitFor(async () => (await client.findElements('xpath', "//*[@role='dialog']//button[normalize-space()='Importar']"))[0], 5000, 'button');
  const started = Date.now();
  await client.elementClick(Object.values(button)[0]);
  // The report appears after the last folder was made and its path stored.
  await waitFor(async () => (await client.findElements('xpath', `//*[contains(text(), '${ORDERS} OS(s) importada(s) com sucesso!')]`))[0], 600000, 'report');
  const reported = Date.now() - started;

  const list = await callApi(server, 'GET', '/os', { token: session.token });
  const withFolder = list.body.data.filter((o) => o.folderPath && existsSync(join(o.folderPath, `${o.identifierNumber}.txt`)));
  const months = readdirSync(join(base, 'Bench', '2024'));
  console.log(`| orders | import answered and ${ORDERS} folders made (report shown) | per order | folders with copy and folderPath |`);
  console.log('|---|---|---|---|');
  console.log(`| ${ORDERS} | ${(reported / 1000).toFixed(2)} s | ${(reported / ORDERS).toFixed(1)} ms | ${withFolder.length} (${months.join(', ')}) |`);
  if (withFolder.length !== ORDERS) process.exitCode = 1;
} finally {
  await client?.deleteSession().catch(() => {});
  await desktop.stop();
  await server.stop();
  rmSync(base, { recursive: true, force: true });
}
