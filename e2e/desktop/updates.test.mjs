// Updates inside the real desktop app: the host built with the test key checks a loopback update
// server, the UI offers the new version, and "Atualizar" downloads, verifies and hands the
// package to the installer (a stand-in for pkexec that records what it was given). Hostile
// servers (an endless body, a trickle) are refused within their limits without the host's memory
// growing, each failure names its reason, and a build without a key says updates are off.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { chmodSync, existsSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Desktop, hostBinary, invokeInPage, testUpdatesHostBinary, waitFor } from '../lib/desktop-session.mjs';
import { makeKeyPair, sign, startFakeUpdates, testKeyDir } from '../lib/fake-updates.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';

const MiB = 1024 * 1024;
// The test host's download time limit: long enough for a 200 KiB package on a busy machine,
// short enough to see a trickling server refused.
const DOWNLOAD_LIMIT_S = 8;

/** The host process the WebDriver service started (not its web processes). */
function hostPid(desktop) {
  const pids = execFileSync('pgrep', ['-P', String(desktop.driver.pid)], { encoding: 'utf8' }).trim().split('\n');
  const pid = pids.find((p) => {
    try {
      return /tarvo/.test(readlinkSync(`/proc/${p}/exe`));
    } catch {
      return false;
    }
  });
  assert.ok(pid, `no host among ${pids.join(', ')}`);
  return pid;
}

/** Resident and peak resident memory of a process, in bytes. */
function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)[1]) * 1024;
  return { rss: kb('VmRSS'), peak: kb('VmHWM') };
}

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
    desktop = await Desktop.start({
      env: { TARVO_UPDATE_ENDPOINT: updates.endpoint, TARVO_CONSOLE: '1', TARVO_UPDATE_DOWNLOAD_TIMEOUT_S: String(DOWNLOAD_LIMIT_S) },
    });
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
  const leftBehind = () => readdirSync(desktop.tmp).filter((n) => n.startsWith('tarvo-update-'));
  const checks = () => updates.requests.filter((r) => r === 'GET /updates.json').length;

  // A new host process: one that has installed an update asks nothing more until it ends.
  async function relaunch() {
    await client.deleteSession().catch(() => {});
    await desktop.hostEnded();
    client = await desktop.launch({ binary: testUpdatesHostBinary });
  }

  // Offers `entry` as version 0.1.29 and waits for the toast.
  async function offer(entry) {
    updates.setManifest({ version: '0.1.29', pub_date: '2026-12-01T10:00:00Z', platforms: { 'linux-x86_64-deb': entry } });
    await client.refresh();
    await waitFor(async () => (await pageText()).includes('Nova versão disponível: 0.1.29'), 15000, 'the update toast');
  }

  // The error toast's two lines, once it shows.
  async function failureToast() {
    await waitFor(async () => (await pageText()).includes('Erro ao instalar atualização'), 60000, 'the error toast');
    return client.executeScript(
      `const t = [...document.querySelectorAll('[data-sonner-toast]')].find((e) => e.innerText.includes('Erro ao instalar atualização'));
       return t ? t.innerText : '';`,
      [],
    );
  }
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
    assert.ok(chunks.length >= 1, `progress events: ${chunks.length}`);
    assert.ok(chunks.every((e) => e.event === 'Progress'));
    assert.equal(chunks.reduce((n, e) => n + e.data.chunkLength, 0), pkg.length);

    const [program, command, yes, file, digest] = installerLog();
    assert.deepEqual([program, command, yes], ['/usr/bin/apt-get', 'install', '-y']);
    assert.match(file, /\/tarvo-update-[^/]+\/tarvo_0\.1\.29_amd64\.deb$/);
    assert.ok(file.startsWith(desktop.tmp));
    assert.equal(digest, sha256(pkg), 'the installer got the verified bytes');
    assert.deepEqual(readdirSync(desktop.tmp).filter((n) => n.startsWith('tarvo-update-')), [], 'nothing left behind');
    assert.ok(updates.requests.includes('GET /pkg/tarvo_0.1.29_amd64.deb'));

    // Two seconds later the UI reloads; this process, having installed, asks the server nothing more.
    const asked = checks();
    await waitFor(async () => (await client.executeScript('return window.__events === undefined', [])), 10000, 'the reload');
    assert.deepEqual(await invokeInPage(client, 'updater_check', {}), { ok: null });
    assert.equal(checks(), asked, 'no check after the install');
    assert.doesNotMatch(await pageText(), /Nova versão disponível/);
  });

  test('a package signed with another key is refused and nothing is started; the toast says why', async () => {
    await relaunch();
    writeFileSync(join(desktop.home, 'pkexec.log'), '');
    updates.setManifest(manifest(sign(pkg, otherKey.sec)));
    await client.refresh();
    await waitFor(async () => (await pageText()).includes('Nova versão disponível: 0.1.29'), 15000, 'the update toast');
    const mark = desktop.output.length;
    await clickUpdate();
    assert.match(await failureToast(), /Erro ao instalar atualização\s+Assinatura inválida/);
    // The console gets the whole failure: the reason, then the technical detail on the next line.
    const failure = await waitFor(() => {
      const out = desktop.output.slice(mark);
      const at = out.indexOf('Error installing update:');
      return at >= 0 && /another key/.test(out.slice(at)) ? out.slice(at, at + 400) : null;
    }, 5000, 'the console line with its detail');
    assert.match(failure, /Error installing update: assinatura inválida\s+the update's signature is not valid: the signature was made with another key/, failure);
    assert.doesNotMatch(await pageText(), /Atualização instalada!/);
    assert.deepEqual(installerLog(), [], 'the installer was not started');
    assert.deepEqual(leftBehind(), [], 'nothing written');
  });

  test('an endless body without a length is refused at 200 MiB, streamed to disk, the host\'s memory flat', async () => {
    const path = '/pkg/endless.deb';
    await offer({ url: updates.addEndless(path), signature: sign(pkg, join(testKeyDir, 'key.sec')) });
    const pid = hostPid(desktop);
    const idle = memoryOf(pid).rss;
    // The peak is counted from here.
    writeFileSync(`/proc/${pid}/clear_refs`, '5');
    await clickUpdate();
    assert.match(await failureToast(), /Erro ao instalar atualização\s+O arquivo da atualização é grande demais/);
    const { peak } = memoryOf(pid);
    assert.ok(peak - idle < 100 * MiB, `the host grew by ${((peak - idle) / MiB).toFixed(1)} MiB`);
    assert.ok(updates.sentTo(path) >= 200 * MiB, `refused after ${updates.sentTo(path)} bytes`);
    assert.deepEqual(leftBehind(), [], 'the partial file is removed');
    assert.deepEqual(installerLog(), [], 'the installer was not started');
  });

  test('a trickling server shows its progress and is refused at the download\'s time limit', async () => {
    const path = '/pkg/trickle.deb';
    await offer({ url: updates.addTrickle(path, { length: 1_500_000, rate: 1200 }), signature: sign(pkg, join(testKeyDir, 'key.sec')) });
    const pid = hostPid(desktop);
    const idle = memoryOf(pid).rss;
    writeFileSync(`/proc/${pid}/clear_refs`, '5');
    await clickUpdate();
    // The bytes received of the announced size, and the share.
    await waitFor(async () => /Baixando atualização\.\.\.\s+\d+ kB de 1,4 MB \(\d+%\)/.test(await pageText()), 15000, 'the progress line');
    assert.match(await failureToast(), /Erro ao instalar atualização\s+O download demorou demais e foi interrompido/);
    assert.ok(updates.sentTo(path) < 1_500_000, 'refused before the end');
    assert.ok(memoryOf(pid).peak - idle < 100 * MiB);
    assert.deepEqual(leftBehind(), []);
  });

  test('an unreachable update server gives one console line and no toast', async () => {
    await updates.stop();
    const mark = desktop.output.length;
    const lines = () => desktop.output.slice(mark).split('\n').filter((l) => l.includes('Error checking for updates:'));
    await client.refresh();
    await waitFor(() => lines().length > 0, 15000, 'the console line');
    assert.equal(lines().length, 1, lines().join('\n'));
    assert.match(lines()[0], /Error checking for updates: servidor não respondeu/);
    assert.match(desktop.output.slice(mark), /Connection refused|Couldn't connect/);
    assert.doesNotMatch(await pageText(), /Nova versão disponível/);
  });
});

// The shipped executable of a build without a release key (the test tree's own `tarvo`).
describe('a build without a release key', () => {
  let desktop;
  let client;
  let server;

  before(async () => {
    server = await startTarvoServer({ args: ['--listen', '127.0.0.1:8787'] });
    desktop = await Desktop.start({ env: { TARVO_CONSOLE: '1' } });
    client = await desktop.launch({ binary: hostBinary });
  });

  after(async () => {
    await client?.deleteSession().catch(() => {});
    await desktop?.stop();
    await server?.stop();
  });

  test('says on the settings page that updates are off and why, and never checks', async () => {
    const address = { zipCode: '01415-000', street: 'Rua A', number: '1', neighborhood: 'Centro', city: 'São Paulo', state: 'SP' };
    const reg = await callApi(server, 'POST', '/auth/register', {
      body: { name: 'Ana Sem Chave', email: `sem.chave.${process.pid}@example.com`, password: 'senha-forte-1', professionId: 2, address },
    });
    assert.equal(reg.status, 201, JSON.stringify(reg.body));
    const { user, session } = reg.body.data;
    const stored = JSON.stringify({ state: { user, token: session.token, refreshToken: null, isAuthenticated: true }, version: 0 });
    await client.executeScript(`localStorage.setItem('auth-storage', arguments[0]); location.href = '/settings';`, [stored]);
    const text = () => client.executeScript('return document.body.innerText', []).catch(() => '');
    await waitFor(async () => (await text()).includes('Atualizações automáticas desativadas nesta instalação'), 20000, 'the updates card');
    assert.match(await text(), /sem a chave de assinatura das atualizações/);
    assert.deepEqual((await invokeInPage(client, 'updater_status', {})).ok.enabled, false);
    assert.doesNotMatch(desktop.output, /Error checking for updates/);
  });
});
