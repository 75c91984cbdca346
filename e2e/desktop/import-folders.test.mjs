// The road of one import in the real desktop app: the host window under Xvfb, its embedded UI
// talking to a real API server on the desktop address, the folder tree made on disk by the host
// with the pasted text inside, the folder's path stored on the order, and the order's details
// opening that folder on the desktop.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Desktop, dropFiles, waitFor } from '../lib/desktop-session.mjs';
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

  // Clicks the first element the XPath finds, looking again while the page is still being replaced.
  async function click(xpath) {
    await waitFor(async () => {
      const [el] = await client.findElements('xpath', xpath);
      if (!el) return false;
      try {
        await client.elementClick(Object.values(el)[0]);
        return true;
      } catch (error) {
        if (/stale element/.test(String(error))) return false;
        throw error;
      }
    }, 15000, xpath);
  }

  async function signIn(email) {
    const address = { zipCode: '01415-000', street: 'Rua A', number: '1', neighborhood: 'Centro', city: 'São Paulo', state: 'SP' };
    const reg = await callApi(server, 'POST', '/auth/register', {
      body: { name: 'Ana Desktop', email, password: 'senha-forte-1', professionId: 2, address },
    });
    assert.equal(reg.status, 201, JSON.stringify(reg.body));
    const { user, session } = reg.body.data;
    const put = await callApi(server, 'PUT', '/settings', { token: session.token, body: { defaultOsPath: base } });
    assert.equal(put.status, 200, JSON.stringify(put.body));
    const stored = JSON.stringify({ state: { user, token: session.token, refreshToken: reg.body.data.refreshToken ?? null, isAuthenticated: true }, version: 0 });
    await client.executeScript(`window.__before = true; localStorage.setItem('auth-storage', arguments[0]); location.href = '/service-orders';`, [stored]);
    await waitFor(async () => (await client.executeScript('return !window.__before && document.readyState === "complete"', []).catch(() => false)), 15000, 'the page loaded again');
    return session.token;
  }

  test('a pasted order gets its folder tree under the base folder, a copy of the text, and its folderPath', async () => {
    const token = await signIn('ana.desktop@example.com');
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
      const list = await callApi(server, 'GET', '/os', { token });
      const os = list.body.data.find((o) => o.identifierNumber === '8041.2024.0077');
      return os?.folderPath ? os : null;
    }, 10000, 'folderPath stored');
    assert.equal(stored_.folderPath, osPath);

    // The order's details open its folder on the desktop.
    await click("//*[@data-os-id][.//*[normalize-space()='8041.2024.0077']]");
    await click("//*[@role='dialog']//button[@aria-label='Abrir pasta']");
    await waitFor(() => desktop.opened().includes(osPath), 10000, 'the folder handed to the desktop');
  });

  test('.txt files dropped on the window while the dialog is open are imported, with their text in the folder', async () => {
    const token = await signIn('ana.drop@example.com');
    const dir = mkdtempSync(join(tmpdir(), 'tarvo-drop-import-'));
    try {
      writeFileSync(join(dir, 'ordem.txt'), 'OS: 9001\r\nMês de referência: 04/2024\r\nCliente: João\r\n');
      writeFileSync(join(dir, 'PLANILHA.TXT'), 'OS: 9002');
      await click("//button[normalize-space()='Importar']");
      await click("//*[@role='tab' and normalize-space()='Arquivo']");
      await dropFiles(desktop, [join(dir, 'ordem.txt'), join(dir, 'PLANILHA.TXT')], {
        at: [960, 540],
        until: () => waitFor(async () => (await client.findElements('xpath', "//*[normalize-space()='1 arquivo(s) selecionado(s)']"))[0], 10000, 'dropped file listed'),
      });
      assert.ok((await client.findElements('xpath', "//*[normalize-space()='Arquivo PLANILHA.TXT não é .txt']")).length > 0, 'the .TXT file is refused by name');
      await click("//*[@role='dialog']//button[normalize-space()='Importar']");

      const copy = join(base, 'Ana Desktop', '2024', 'ABRIL', '9001', '9001.txt');
      await waitFor(() => existsSync(copy), 20000, copy);
      assert.equal(readFileSync(copy, 'utf8'), 'OS: 9001\r\nMês de referência: 04/2024\r\nCliente: João\r\n');
      const list = await callApi(server, 'GET', '/os', { token });
      assert.deepEqual(list.body.data.map((o) => o.identifierNumber), ['9001']);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('an ANSI .txt dropped on the window is imported with its accents, and its copy reads the same', async () => {
    const token = await signIn('ana.ansi@example.com');
    const dir = mkdtempSync(join(tmpdir(), 'tarvo-drop-ansi-'));
    try {
      // Windows-1252, as a Windows program saves it: bytes that are no UTF-8.
      const text = 'OS: 9101\r\nMês de referência: 05/2024\r\nCliente: Sebastião Gonçalves\r\nImóvel: Apartamento térreo, cômodos amplos\r\nHonorários: 1.234,50\r\n';
      writeFileSync(join(dir, 'ansi.txt'), Buffer.from(text, 'latin1'));
      await click("//button[normalize-space()='Importar']");
      await click("//*[@role='tab' and normalize-space()='Arquivo']");
      await dropFiles(desktop, [join(dir, 'ansi.txt')], {
        at: [960, 540],
        until: () => waitFor(async () => (await client.findElements('xpath', "//*[normalize-space()='1 arquivo(s) selecionado(s)']"))[0], 10000, 'dropped file listed'),
      });
      await click("//*[@role='dialog']//button[normalize-space()='Importar']");

      const stored = await waitFor(async () => (await callApi(server, 'GET', '/os', { token })).body.data[0], 20000, 'order stored');
      assert.equal(stored.customer, 'Sebastião Gonçalves');
      assert.equal(stored.property, 'Apartamento térreo, cômodos amplos');
      assert.equal(stored.value, '1234.50');
      const copy = join(base, 'Ana Desktop', '2024', 'MAIO', '9101', '9101.txt');
      await waitFor(() => existsSync(copy), 20000, copy);
      assert.equal(readFileSync(copy, 'utf8'), text);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
