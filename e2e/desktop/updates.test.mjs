// Updates inside the real desktop app: the host built with the test key checks a loopback update
// server, the UI offers the new version, and "Atualizar" downloads, verifies and hands the
// package to the installer (a stand-in for pkexec that records what it was given).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { chmodSync, existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop, testUpdatesHostBinary, waitFor } from '../lib/desktop-session.mjs';
import { makeKeyPair, sign, startFakeUpdates, testKeyDir } from '../lib/fake-updates.mjs';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

describe('updates inside the desktop app', () => {
  let desktop;
  let client;
  let updates;
  let otherKey;
  const pkg = randomBytes(200 * 1024);
  let pkgUrl;

  const manifest = (signature) => ({
    version: '0.1.29',
    notes: 'Correções',
    pub_date: '2026-12-01T10:00:00Z',
    platforms: {
      'windows-x86_64-nsis': { url: 'https://example.invalid/setup.exe', signature: 'x' },
      'linux-x86_64-deb': { url: pkgUrl, signature },
    },
  });

  before(async () => {
    updates = await startFakeUpdates();
    otherKey = makeKeyPair();
    pkgUrl = updates.addPackage('/pkg/tarvo_0.1.29_amd64.deb', pkg);
    updates.setManifest(manifest(sign(pkg, join(testKeyDir, 'key.sec'))));
    desktop = await Desktop.start({ env: { TARVO_UPDATE_ENDPOINT: updates.endpoint, TARVO_CONSOLE: '1' } });
    // The graphical privilege prompt's stand-in: writes down its arguments and the package it was
    // handed, and answers success.
    const log = join(desktop.home, 'pkexec.log');
    writeFileSync(
      join(desktop.home, 'bin', 'pkexec'),
      `#!/bin/sh\nprintf '%s\\n' "$@" > '${log}'\nsha256sum "$4" | cut -d' ' -f1 >> '${log}'\n`,
    );
    chmodSync(join(desktop.home, 'bin', 'pkexec'), 0o755);
    client = await desktop.launch({ binary: testUpdatesHostBinary });
  });

  after(async () => {
    await client?.deleteSession().catch(() => {});
    await desktop?.stop();
    await updates?.stop();
    otherKey?.remove();
  });

  const pageText = () => client.executeScript('return document.body.innerText', []);
  const installerLog = () => {
    const log = join(desktop.home, 'pkexec.log');
    return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : null;
  };

  // The toast slides in: a click while it moves can land beside the button and do nothing, so
  // the click waits for the button to stand still, and is repeated until the UI reacts to it.
  const buttonRect = `const b = [...document.querySelectorAll('button')]
      .find((x) => x.textContent.trim() === 'Atualizar');
    if (!b) return null;
    const r = b.getBoundingClientRect();
    return [r.x, r.y, r.width, r.height].join(',');`;
  const reacted = async () => /Baixando atualização|Atualização instalada|Erro ao instalar/.test(await pageText());

  async function clickUpdate() {
    await waitFor(async () => {
      if (await reacted()) return true;
      const first = await client.executeScript(buttonRect, []);
      await new Promise((r) => setTimeout(r, 150));
      const second = await client.executeScript(buttonRect, []);
      if (!first || first !== second) return false;
      const [button] = await client.findElements('xpath', "//button[normalize-space()='Atualizar']");
      if (!button) return false;
      try {
        await client.elementClick(Object.values(button)[0]);
      } catch (error) {
        if (/stale element|not interactable/.test(String(error))) return false;
        throw error;
      }
      try {
        return await waitFor(reacted, 2000, 'the UI to react to the click');
      } catch {
        return false;
      }
    }, 15000, 'a click on Atualizar that starts the update');
  }

  test('offers the new version and installs the verified package through the installer', async () => {
    await waitFor(async () => (await pageText()).includes('Nova versão disponível: 0.1.29'), 15000, 'the update toast');
    assert.match(await pageText(), /Clique para atualizar agora\./);
    await client.executeScript(
      `window.__events = [];
       window.addEventListener('tarvo:updater-event', (e) => window.__events.push(e.detail.message));`, []);
    await clickUpdate();
    await waitFor(async () => (await pageText()).includes('Atualização instalada!'), 15000, 'the installed toast');
    assert.match(await pageText(), /Reiniciando o aplicativo\.\.\./);

    const events = await client.executeScript('return window.__events', []);
    assert.deepEqual(events[0], { event: 'Started', data: { contentLength: pkg.length } });
    assert.deepEqual(events.at(-1), { event: 'Finished' });
    const chunks = events.slice(1, -1);
    assert.ok(chunks.length >= 2, `progress events: ${chunks.length}`);
    assert.ok(chunks.every((e) => e.event === 'Progress'));
    assert.equal(chunks.reduce((n, e) => n + e.data.chunkLength, 0), pkg.length);

    const [program, command, yes, file, digest] = installerLog();
    assert.deepEqual([program, command, yes], ['/usr/bin/apt-get', 'install', '-y']);
    assert.match(file, /\/tarvo-update-[^/]+\/tarvo_0\.1\.29_amd64\.deb$/);
    assert.ok(file.startsWith(desktop.tmp));
    assert.equal(digest, sha256(pkg), 'the installer got the verified bytes');
    assert.deepEqual(readdirSync(desktop.tmp).filter((n) => n.startsWith('tarvo-update-')), [], 'nothing left behind');
    assert.ok(updates.requests.includes('GET /pkg/tarvo_0.1.29_amd64.deb'));

    // Two seconds later the UI reloads, and its new check offers the version again.
    await waitFor(async () => (await client.executeScript('return window.__events === undefined', [])), 10000, 'the reload');
    await waitFor(async () => (await pageText()).includes('Nova versão disponível: 0.1.29'), 15000, 'the toast after the reload');
  });

  test('a package signed with another key is refused and nothing is started', async () => {
    writeFileSync(join(desktop.home, 'pkexec.log'), '');
    updates.setManifest(manifest(sign(pkg, otherKey.sec)));
    await client.refresh();
    await waitFor(async () => (await pageText()).includes('Nova versão disponível: 0.1.29'), 15000, 'the update toast');
    const mark = desktop.output.length;
    await clickUpdate();
    await waitFor(async () => (await pageText()).includes('Erro ao instalar atualização'), 15000, 'the error toast');
    const line = await waitFor(
      () => desktop.output.slice(mark).split('\n').find((l) => l.includes('Error installing update:')),
      5000, 'the console line');
    assert.match(line, /signed|another key/, line);
    assert.doesNotMatch(await pageText(), /Atualização instalada!/);
    assert.deepEqual(installerLog(), [], 'the installer was not started');
    assert.deepEqual(readdirSync(desktop.tmp).filter((n) => n.startsWith('tarvo-update-')), [], 'nothing written');
  });

  test('an unreachable update server gives one console line and no toast', async () => {
    await updates.stop();
    const mark = desktop.output.length;
    const lines = () => desktop.output.slice(mark).split('\n').filter((l) => l.includes('Error checking for updates:'));
    await client.refresh();
    await waitFor(() => lines().length > 0, 15000, 'the console line');
    assert.equal(lines().length, 1, lines().join('\n'));
    assert.match(lines()[0], /Connection refused|Couldn't connect|failed/);
    assert.doesNotMatch(await pageText(), /Nova versão disponível/);
  });
});
