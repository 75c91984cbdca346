// The road of one import in the real desktop app: the host window under Xvfb, its embedded UI
// talking to a real API server on the desktop address, the folder tree made on disk by the host
// with the pasted text inside, and the folder's path stored on the order.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Desktop, waitFor } from '../lib/desktop-session.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';

// The address the desktop build of the UI calls.
const DESKTOP_LISTEN = '127.0.0.1:8787';

const TEXT = `Número da OS: 8041.2024.0077
Mês de referência: 03/2024
Tipologia: A413
Cliente: Maria Souza
Endereço: Rua das Palmeiras
Bairro: Jardim Paulista
Cidade: São Paulo
UF: SP
Honorários: 1.500,00`;

describe('import inside the desktop app', () => {
  let desktop;
  let client;
  let server;
  let base;

  before(async () => {
    server = await startTarvoServer({ args: ['--listen', DESKTOP_LISTEN] });
    desktop = await Desktop.start();
    client = await desktop.launch();
    base = mkdtempSync(join(tmpdir(), 'tarvo-import-base-'));
  });

  after(async () => {
    await client?.deleteSession().catch(() => {});
    await desktop?.stop();
    await server?.stop();
    if (base) rmSync(base, { recursive: true, force: true });
  });

  async function click(xpath) {
    const el = await waitFor(async () => {
      const found = await client.findElements('xpath', xpath);
      return found[0];
    }, 15000, xpath);
    await client.elementClick(Object.values(el)[0]);
  }

  test('a pasted order gets its folder tree under the base folder, a copy of the text, and its folderPath', async () => {
    const address = { zipCode: '01415-000', street: 'Rua A', number: '1', neighborhood: 'Centro', city: 'São Paulo', state: 'SP' };
    const reg = await callApi(server, 'POST', '/auth/register', {
      body: { name: 'Ana Desktop', email: 'ana.desktop@example.com', password: 'senha-forte-1', professionId: 2, address },
    });
    assert.equal(reg.status, 201, JSON.stringify(reg.body));
    const { user, session } = reg.body.data;
    const put = await callApi(server, 'PUT', '/settings', { token: session.token, body: { defaultOsPath: base } });
    assert.equal(put.status, 200, JSON.stringify(put.body));

    const stored = JSON.stringify({ state: { user, token: session.token, refreshToken: reg.body.data.refreshToken ?? null, isAuthenticated: true }, version: 0 });
    await client.executeScript(`localStorage.setItem('auth-storage', arguments[0]); location.href = '/service-orders';`, [stored]);
    await click("//button[normalize-space()='Importar']");
    await click("//*[@role='tab' and normalize-space()='Copiar e Colar']");
    const area = await waitFor(async () => (await client.findElements('css selector', 'textarea#import-content'))[0], 10000, 'text area');
    // Typed text goes through the page as the user's; set at once with the input event React listens to.
    await client.executeScript(
      `const area = arguments[0];
       const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
       set.call(area, arguments[1]);
       area.dispatchEvent(new Event('input', { bubbles: true }));`,
      [area, TEXT],
    );
    await click("//*[@role='dialog']//button[normalize-space()='Importar']");

    const osPath = join(base, 'Ana Desktop', '2024', 'MARCO', '8041.2024.0077 - A413 - São Paulo - Jardim Paulista - Rua das Palmeiras');
    const copy = join(osPath, '8041.2024.0077.txt');
    await waitFor(() => existsSync(copy), 20000, copy);
    assert.equal(readFileSync(copy, 'utf8'), TEXT);
    for (const leaf of ['DOCUMENTOS SIOPI/PLS', 'DOCUMENTOS SIOPI/ULTIMA RAE', 'DOCUMENTOS SIOPI/OUTROS', 'FOTOS VISTORIA', 'LAUDO/MODELO DE REGRESSÃO', 'LAUDO/RAE', 'LAUDO/LAUDO'])
      assert.ok(existsSync(join(osPath, leaf)), leaf);

    const stored_ = await waitFor(async () => {
      const list = await callApi(server, 'GET', '/os', { token: session.token });
      const os = list.body.data.find((o) => o.identifierNumber === '8041.2024.0077');
      return os?.folderPath ? os : null;
    }, 10000, 'folderPath stored');
    assert.equal(stored_.folderPath, osPath);
  });
});
