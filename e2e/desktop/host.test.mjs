// The real desktop app: the host under Xvfb, driven through WebKitWebDriver.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Desktop, dropFiles, invokeInPage, waitFor } from '../lib/desktop-session.mjs';

// A request the page's own scripts could send to the invocation address, without the injected
// object: {status, type, text} of the answer.
function requestInPage(client, method, body, path = '/__host/invoke') {
  return client.executeAsyncScript(
    `const [path, method, body, done] = arguments;
     fetch(path, { method, body: body ?? undefined })
       .then(async (r) => done({ status: r.status, type: r.headers.get('content-type'), text: await r.text() }),
             (e) => done({ error: String(e) }));`,
    [path, method, body ?? null],
  );
}

describe('desktop host', () => {
  let desktop;
  let client;

  before(async () => {
    desktop = await Desktop.start();
    client = await desktop.launch();
  });

  after(async () => {
    await client?.deleteSession().catch(() => {});
    await desktop?.stop();
  });

  test('renders the UI from the application origin, also for addresses that are not assets', async () => {
    assert.match(await client.getUrl(), /^app:\/\/localhost\//);
    await waitFor(() => client.executeScript('return document.getElementById("root")?.childElementCount > 0', []), 10000, 'UI render');
    await client.navigateTo('app://localhost/settings');
    await waitFor(() => client.executeScript('return document.getElementById("root")?.childElementCount > 0', []), 10000, 'UI render after reload on /settings');
    const type = await client.executeAsyncScript(
      'const done = arguments[0]; fetch("/index.html").then((r) => done(r.headers.get("content-type")), (e) => done(String(e)));', []);
    assert.match(type, /^text\/html/);
  });

  test('opens maximized and restores to 1280x720', async () => {
    const screen = await client.executeScript('return [screen.availWidth, screen.availHeight]', []);
    const maximized = await client.getWindowRect();
    assert.equal(maximized.width, screen[0]);
    assert.ok(maximized.height > 900, `maximized height ${maximized.height}`);
    desktop.x('wmctrl', ['-r', 'Tarvo', '-b', 'remove,maximized_vert,maximized_horz']);
    const restored = await waitFor(async () => {
      const r = await client.getWindowRect();
      return r.width === 1280 ? r : null;
    }, 5000, 'restored size');
    assert.deepEqual([restored.width, restored.height], [1280, 720]);
    desktop.x('wmctrl', ['-r', 'Tarvo', '-b', 'add,maximized_vert,maximized_horz']);
  });

  test('the bridge answers allowed commands and refuses everything else', async () => {
    assert.deepEqual(await invokeInPage(client, 'check_path_exists', { path: '/tmp' }), { ok: true });
    assert.deepEqual(await invokeInPage(client, 'app_version', {}), { ok: '0.1.28' });
    assert.deepEqual(await invokeInPage(client, 'open_folder', { path: '/nope' }), { err: 'Path does not exist: /nope' });
    const refused = await invokeInPage(client, 'shell_execute', { program: 'rm' });
    assert.match(refused.err, /not allowed/);
    const badArgs = await invokeInPage(client, 'delete_os_folder', {});
    assert.match(badArgs.err, /osPath/);
  });

  test('a page cannot reach the bridge without the injected object', async () => {
    // No message handler is left for a page to call; the invocation address wants the nonce.
    assert.equal(await client.executeScript('return typeof window.webkit?.messageHandlers?.tarvo', []), 'undefined');
    const forged = await requestInPage(client, 'POST', JSON.stringify({ command: 'check_path_exists', args: { path: '/' } }));
    assert.match(forged.text, /refused/);
  });

  describe('requests to the invocation address that are not the page\'s own invocations', () => {
    const notFromPage = "invocation refused: not from the application's page";
    const malformed = 'invalid invocation: expected {command, args}';
    // Each would write the file if the host ran it; `body(args)` is what the forger sends.
    const cases = [
      { name: 'a guessed nonce', method: 'POST', body: (args) => ({ command: 'write_file', args, nonce: '0'.repeat(32) }), status: 403, text: notFromPage },
      { name: 'no nonce', method: 'POST', body: (args) => ({ command: 'write_file', args }), status: 403, text: notFromPage },
      { name: 'a nonce that is not text', method: 'POST', body: (args) => ({ command: 'write_file', args, nonce: { $ne: '' } }), status: 403, text: notFromPage },
      { name: 'no command', method: 'POST', body: (args) => ({ args }), status: 400, text: malformed },
      { name: 'a command that is not text', method: 'POST', body: (args) => ({ command: ['write_file'], args }), status: 400, text: malformed },
      { name: 'JSON cut short', method: 'POST', body: (args) => JSON.stringify({ command: 'write_file', args }).slice(0, -3), status: 400, text: malformed },
      { name: 'an array', method: 'POST', body: (args) => [{ command: 'write_file', args }], status: 400, text: malformed },
      { name: 'a PUT', method: 'PUT', body: (args) => ({ command: 'write_file', args }), status: 405, text: 'invocation refused: method PUT is not POST' },
      { name: 'a GET', method: 'GET', status: 405, text: 'invocation refused: method GET is not POST' },
      // The events address hands out dropped files' contents: a forger must not take the page's turn.
      { name: 'a request for the events with a guessed nonce', path: '/__host/events', method: 'POST', body: () => ({ nonce: '0'.repeat(32) }), status: 403, text: notFromPage },
      { name: 'a GET of the events', path: '/__host/events', method: 'GET', status: 405, text: 'invocation refused: method GET is not POST' },
    ];
    for (const c of cases) {
      test(`${c.name} is refused, answered in text and runs nothing`, async () => {
        const dir = mkdtempSync(join(tmpdir(), 'tarvo-forged-'));
        try {
          const file = join(dir, 'forged.txt');
          const body = c.body?.({ filePath: file, content: 'forged' });
          const answer = await requestInPage(client, c.method, typeof body === 'string' || body === undefined ? body : JSON.stringify(body), c.path);
          assert.deepEqual(answer, { status: c.status, type: 'text/plain; charset=utf-8', text: c.text });
          assert.ok(!existsSync(file), 'nothing written');
        } finally {
          rmSync(dir, { recursive: true, force: true });
        }
      });
    }

    test('other addresses under the reserved folder are not assets either', async () => {
      const answer = await requestInPage(client, 'GET', undefined, '/__host/index.html');
      assert.deepEqual(answer, { status: 404, type: 'text/plain; charset=utf-8', text: 'no such host address: /__host/index.html' });
    });
  });

  describe('payloads as large as a whole file', () => {
    const MiB = 1024 * 1024;
    // The page builds the content from `unit` repeated `times` times; the file must hold exactly that.
    const cases = [
      { name: 'several MiB of text with accents, quotes, backslashes, control characters and emoji round-trip intact', unit: 'ação "laudo" C:\\OS\\812\r\n\t\u0001 😀 ', times: 200_000, written: true },
      { name: 'the largest content write_file takes, twice as long as JSON, still reaches the command', unit: '"', times: 32 * MiB, written: true },
      { name: 'a body above the bridge limit is refused with a clear message, and nothing is written', unit: 'x', times: 65 * MiB, written: false,
        err: /^invocation too large: more than \d+ bytes of JSON; nothing was run$/ },
    ];
    for (const c of cases) {
      test(c.name, async () => {
        const dir = mkdtempSync(join(tmpdir(), 'tarvo-large-'));
        try {
          const file = join(dir, 'big.txt');
          const answer = await client.executeAsyncScript(
            `const [file, unit, times, done] = arguments;
             window.__TARVO__.invoke('write_file', { filePath: file, content: unit.repeat(times) })
               .then((ok) => done({ ok }), (err) => done({ err }));`,
            [file, c.unit, c.times],
          );
          if (c.written) {
            assert.deepEqual(answer, { ok: null });
            assert.ok(readFileSync(file, 'utf8') === c.unit.repeat(c.times), 'the file holds exactly the content sent');
          } else {
            assert.equal(typeof answer.err, 'string');
            assert.match(answer.err, c.err);
            assert.ok(!existsSync(file), 'nothing written');
          }
        } finally {
          rmSync(dir, { recursive: true, force: true });
        }
      });
    }
  });

  test('invocations sent together each get their own answer', async () => {
    const answers = await client.executeAsyncScript(
      `const done = arguments[0];
       const calls = [];
       for (let i = 0; i < 24; i++) {
         const [command, args] = i % 3 === 0 ? ['check_path_exists', { path: i % 2 ? '/tmp' : '/nope/' + i }]
           : i % 3 === 1 ? ['open_folder', { path: '/nope/' + i }] : ['app_version', {}];
         calls.push(window.__TARVO__.invoke(command, args).then((ok) => ({ ok }), (err) => ({ err })));
       }
       Promise.all(calls).then(done);`, []);
    const expected = Array.from({ length: 24 }, (_, i) =>
      i % 3 === 0 ? { ok: i % 2 === 1 } : i % 3 === 1 ? { err: `Path does not exist: /nope/${i}` } : { ok: '0.1.28' });
    assert.deepEqual(answers, expected);
  });

  test('answers for a page that has gone (reloaded while the picker held them) go nowhere, and the host goes on to serve the new page', async () => {
    await client.executeScript(
      `window.__before = true;
       window.__TARVO__.invoke('open_folder_dialog', {});
       for (let i = 0; i < 8; i++) window.__TARVO__.invoke('check_path_exists', { path: '/tmp' });`, []);
    const picker = await desktop.windowNamed('Selecione a pasta para criar as OS', 'folder picker');
    await client.executeScript('setTimeout(() => location.reload(), 0)', []);
    await waitFor(async () => {
      try {
        return await client.executeScript('return document.readyState === "complete" && !window.__before && typeof window.__TARVO__', []);
      } catch {
        return false;
      }
    }, 15000, 'the reloaded page');
    desktop.x('xdotool', ['windowactivate', '--sync', picker, 'key', 'Escape']);
    assert.deepEqual(await invokeInPage(client, 'app_version', {}), { ok: '0.1.28' });
    // The events reach the new page, not the request the old one left waiting.
    const dir = mkdtempSync(join(tmpdir(), 'tarvo-drop-'));
    try {
      const file = join(dir, 'depois.txt');
      writeFileSync(file, 'OS: 913');
      await client.executeScript(
        `window.__dropped = null;
         window.addEventListener('tarvo:files-dropped', (e) => { window.__dropped = e.detail; }, { once: true });`, []);
      const dropped = await dropFiles(desktop, [file], {
        until: () => waitFor(() => client.executeScript('return window.__dropped', []), 10000, 'dropped files event after the reload'),
      });
      assert.deepEqual(dropped.map((f) => f.name), ['depois.txt']);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('invocations are answered in arrival order while the folder picker is open', async () => {
    await client.executeScript(
      `window.__order = [];
       window.__TARVO__.invoke('open_folder_dialog', {}).then((v) => window.__order.push(['picker', v]));
       window.__TARVO__.invoke('check_path_exists', { path: '/' }).then((v) => window.__order.push(['exists', v]));`, []);
    const win = await desktop.windowNamed('Selecione a pasta para criar as OS', 'folder picker');
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await client.executeScript('return window.__order', []), [], 'nothing overtakes the picker');
    desktop.x('xdotool', ['windowactivate', '--sync', win, 'key', 'Escape']);
    const order = await waitFor(async () => {
      const o = await client.executeScript('return window.__order', []);
      return o.length === 2 ? o : null;
    }, 10000, 'both answers');
    assert.deepEqual(order, [['picker', null], ['exists', true]]);
  });

  test('fileService inside the host creates, scans and moves service-order folders', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tarvo-folders-'));
    try {
      const result = await client.executeAsyncScript(
        `const [base, moved, done] = arguments;
         const fs = window.__tarvoDebug.fileService;
         (async () => {
           const created = await fs.createOSFolderStructure(base, 'Ana/B', '812', '2025', '03',
             { typologyCode: 'B', city: 'Contagem', neighborhood: 'Centro', street: 'Rua A' });
           const scanned = await fs.scanOSFolders(base, 'Ana/B');
           const exists = await fs.checkPathExists(created.fotosVistoriaPath);
           const merged = await fs.mergeMoveOSFolder(base, moved);
           const refused = await fs.mergeMoveOSFolder(moved, moved + '/inner');
           return { created, scanned, exists, merged, refused };
         })().then(done, (e) => done({ error: String(e) }));`,
        [join(dir, 'base'), join(dir, 'moved')],
      );
      const osPath = join(dir, 'base', 'Ana-B', '2025', 'MARCO', '812 - B - Contagem - Centro - Rua A');
      assert.equal(result.created.osPath, osPath);
      assert.equal(result.created.laudoPath, join(osPath, 'LAUDO'));
      assert.deepEqual(result.scanned, [{ identifier: '812', osPath }]);
      assert.equal(result.exists, true);
      assert.deepEqual(result.merged, { moved: 0, conflicts: [], errors: [] });
      assert.equal(result.refused, null);
      assert.ok(existsSync(join(dir, 'moved', 'Ana-B', '2025', 'MARCO', '812 - B - Contagem - Centro - Rua A', 'FOTOS VISTORIA')));
      assert.ok(!existsSync(join(dir, 'base')));
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('files dropped on the window reach the page with their names and text', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tarvo-drop-'));
    const first = join(dir, 'ordem 1.txt');
    const second = join(dir, 'ORDEM2.TXT');
    writeFileSync(first, 'OS: 812\r\nCliente: João');
    writeFileSync(second, 'OS: 977');
    try {
      await client.executeScript(
        `window.__dropped = null;
         window.addEventListener('tarvo:files-dropped', (e) => { window.__dropped = e.detail; }, { once: true });`, []);
      const dropped = await dropFiles(desktop, [first, second], {
        until: () => waitFor(() => client.executeScript('return window.__dropped', []), 10000, 'dropped files event'),
      });
      // The bytes travel as they are on disk (base64), so the server can tell their encoding.
      const text = (f) => ({ name: f.name, content: Buffer.from(f.contentBase64, 'base64').toString('utf8') });
      assert.deepEqual(dropped.map(text), [
        { name: 'ordem 1.txt', content: 'OS: 812\r\nCliente: João' },
        { name: 'ORDEM2.TXT', content: 'OS: 977' },
      ]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('folders and links are handed to the desktop to open', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tarvo-open-'));
    try {
      assert.deepEqual(await invokeInPage(client, 'open_folder', { path: dir }), { ok: null });
      assert.deepEqual(await invokeInPage(client, 'opener_open_url', { url: 'https://www.google.com/maps?q=-23.5,-46.6' }), { ok: null });
      assert.ok('err' in (await invokeInPage(client, 'opener_open_url', { url: 'file:///etc/passwd' })));
      await waitFor(() => desktop.opened().length >= 2, 5000, 'the desktop opener');
      assert.deepEqual(desktop.opened(), [dir, 'https://www.google.com/maps?q=-23.5,-46.6']);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('navigation to another origin is blocked', async () => {
    // A page that answers, on a port the engine itself allows (it refuses a few, such as 9, on its
    // own): only the host's policy stands between the window and it.
    const requests = [];
    const other = createServer((req, res) => {
      requests.push(req.url);
      res.end('<p>outra origem</p>');
    });
    await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
    const target = `http://127.0.0.1:${other.address().port}/evil`;
    try {
      const mark = desktop.output.length;
      await client.executeScript(`window.location.href = ${JSON.stringify(target)}`, []);
      // The host names each navigation it refuses; only once it has decided does the address tell.
      await waitFor(() => desktop.output.slice(mark).includes(`[navigation] blocked: ${target}`), 10000, 'the host to refuse the navigation');
      assert.match(await client.getUrl(), /^app:\/\/localhost\//);
      assert.equal(await client.executeScript('return typeof window.__TARVO__', []), 'object');
      assert.deepEqual(requests, []);
    } finally {
      await new Promise((resolve) => other.close(resolve));
    }
  });

  test('write_file through the bridge writes UTF-8 below new folders', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tarvo-bridge-'));
    try {
      const file = join(dir, 'a', 'b', 'c.txt');
      assert.deepEqual(await invokeInPage(client, 'write_file', { filePath: file, content: 'ação' }), { ok: null });
      assert.ok(existsSync(file));
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('desktop host across runs', () => {
  test('local storage written in one run is read back in the next', async () => {
    const desktop = await Desktop.start();
    try {
      const first = await desktop.launch();
      await first.executeScript('localStorage.setItem("tarvo-e2e-probe", "persisted-42")', []);
      await first.deleteSession();
      // The web process flushes local storage on exit: the first run must have ended.
      await desktop.hostEnded();
      const second = await desktop.launch();
      try {
        assert.equal(await second.executeScript('return localStorage.getItem("tarvo-e2e-probe")', []), 'persisted-42');
      } finally {
        await second.deleteSession();
      }
    } finally {
      await desktop.stop();
    }
  });
});
