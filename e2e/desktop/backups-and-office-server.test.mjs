// The engineer's data in the desktop window: a backup taken and restored from Configurações →
// Sistema (what came after it is gone, what came before is there, the UI signs in again; a cut
// file is refused and changes nothing), and an office server on PostgreSQL chosen in the same
// page, used from the next start, then left again for this computer's own data.
// Binds 127.0.0.1:8787 (the window's own server): run under flock /tmp/tarvo-8787.lock.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { connect } from 'node:net';
import { join, resolve } from 'node:path';
import { Desktop, testUpdatesHostBinary, waitFor } from '../lib/desktop-session.mjs';
import { sign, startFakeUpdates, testKeyDir } from '../lib/fake-updates.mjs';
import { startTarvoServer } from '../lib/server.mjs';
import { PASSWORD, apiAccount, apiOrder } from '../lib/session.mjs';

const LOCAL_API = { apiUrl: 'http://127.0.0.1:8787/api' };
const withPostgres = resolve(import.meta.dirname, '..', '..', 'server', 'tests', 'with-postgres.sh');

function localAnswers() {
  return new Promise((ok) => {
    const socket = connect({ host: '127.0.0.1', port: 8787 });
    socket.once('connect', () => {
      socket.destroy();
      ok(true);
    });
    socket.once('error', () => ok(false));
  });
}

// A throw-away PostgreSQL cluster through the server suite's own helper, kept until stop().
async function startPostgres() {
  const child = spawn('bash', [withPostgres, 'bash', '-c', 'echo "PG_URL=$TARVO_TEST_PG_URL"; read -r _'], {
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let out = '';
  const exited = new Promise((ok) => child.once('exit', ok));
  const url = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`PostgreSQL did not start:\n${out}`)), 60000);
    const take = (chunk) => {
      out += chunk;
      const m = /PG_URL=(\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        ok(m[1]);
      }
    };
    child.stdout.setEncoding('utf8').on('data', take);
    child.stderr.setEncoding('utf8').on('data', take);
    exited.then(() => fail(new Error(`with-postgres ended early:\n${out}`)));
  });
  return {
    url,
    async stop() {
      child.stdin.end('\n');
      await exited;
    },
  };
}

// Something that answers HTTP but is no Tarvo server.
async function startForeignServer() {
  const server = createServer((_, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<html><body>It works!</body></html>');
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}`, stop: () => new Promise((ok) => server.close(ok)) };
}

// The window's helpers over one WebDriver client (replaced when the host starts again).
function windowOf(desktop, firstClient) {
  const w = {
    client: firstClient,
    text: () => w.client.executeScript('return document.body.innerText', []),
    async element(xpath, what = xpath) {
      return waitFor(async () => {
        const [el] = await w.client.findElements('xpath', xpath);
        return el ? Object.values(el)[0] : null;
      }, 15000, what);
    },
    async click(xpath) {
      await waitFor(async () => {
        const [el] = await w.client.findElements('xpath', xpath);
        if (!el) return false;
        try {
          await w.client.elementClick(Object.values(el)[0]);
          return true;
        } catch (error) {
          if (/stale element|not interactable|intercepted/.test(String(error))) return false;
          throw error;
        }
      }, 15000, xpath);
    },
    async type(xpath, value) {
      const el = await w.element(xpath);
      await w.client.elementClear(el);
      await w.client.elementSendKeys(el, value);
    },
    async shows(pattern, what = String(pattern), timeoutMs = 20000) {
      try {
        await waitFor(async () => pattern.test(await w.text()), timeoutMs, what);
      } catch (error) {
        throw new Error(`${error.message}; the page shows:\n${await w.text().catch(() => '?')}`);
      }
    },
    async go(path) {
      await w.client.executeScript(`window.__before = true; location.href = arguments[0];`, [path]);
      await waitFor(
        async () => w.client.executeScript('return !window.__before && document.readyState === "complete"', []).catch(() => false),
        15000,
        path,
      );
    },
    // Signs in through the login form, as a user would.
    async signIn(email) {
      await w.shows(/Bem-vindo de volta/, 'the sign-in page');
      await w.type("//input[@type='email']", email);
      await w.type("//input[@autocomplete='current-password']", PASSWORD);
      await w.click("//button[normalize-space()='Entrar']");
      await waitFor(async () => !/Bem-vindo de volta/.test(await w.text()), 20000, 'the signed-in page');
    },
    async confirm() {
      await w.click("//*[@role='alertdialog' or @role='dialog']//button[normalize-space()='Confirmar']");
    },
    async relaunch() {
      await w.client.deleteSession().catch(() => {});
      await desktop.hostEnded();
      await waitFor(async () => !(await localAnswers()), 10000, 'the local server to stop with the window');
      w.client = await desktop.launch();
    },
  };
  return w;
}

describe('backups and the office server in the desktop window', () => {
  let desktop;
  let w;
  let skip = false;

  before(async () => {
    if (await localAnswers()) {
      skip = true;
      return;
    }
    desktop = await Desktop.start({ env: { TARVO_LOCAL_SERVER: '1' } });
    w = windowOf(desktop, await desktop.launch());
    await waitFor(localAnswers, 15000, 'the local server');
  });

  after(async () => {
    await w?.client.deleteSession().catch(() => {});
    await desktop?.stop();
  });

  // The orders' customers as the list page shows them.
  async function listed(...names) {
    await w.go('/service-orders');
    await w.shows(new RegExp(names[0]), `the order of ${names[0]}`);
    return w.text();
  }

  test('a backup restored in the window brings back what it held, and a cut file changes nothing', async (t) => {
    if (skip) return t.skip('something else listens on 127.0.0.1:8787');
    const ana = await apiAccount(LOCAL_API, 'Ana Local', { tag: 'backup' });
    await apiOrder(LOCAL_API, ana, { typologyId: 2, customer: 'Cliente Antes do Backup', receiveDate: '2026-12-01' });
    await w.client.executeScript(`localStorage.setItem('auth-storage', arguments[0]);`, [ana.stored]);
    await w.go('/settings');
    await w.click("//button[normalize-space()='Fazer backup agora']");
    const backups = join(desktop.env.XDG_DATA_HOME, 'com.tarvo.desktop', 'Backups');
    await waitFor(() => readdirSync(backups).some((n) => /^tarvo-[\d-]+\.db\.gz$/.test(n)), 15000, 'the copy');
    await w.shows(/Último backup:/);

    // An order added after the copy, from the window.
    await w.go('/service-orders');
    await w.client.executeAsyncScript(
      `const done = arguments[0];
       const { token } = JSON.parse(localStorage.getItem('auth-storage')).state;
       fetch('http://127.0.0.1:8787/api/os', {
         method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + token },
         body: JSON.stringify({ typologyId: 2, customer: 'Cliente Depois do Backup', receiveDate: '2026-12-02' }),
       }).then((r) => done(r.status), (e) => done(String(e)));`,
      [],
    );
    let page = await listed('Cliente Depois do Backup');
    assert.match(page, /Cliente Antes do Backup/);

    await w.go('/settings');
    await w.click("//button[starts-with(@aria-label, 'Restaurar backup de')]");
    await w.confirm();
    // Every session of the replaced database has ended: the UI signs in again.
    await w.signIn(ana.email);
    page = await listed('Cliente Antes do Backup');
    assert.doesNotMatch(page, /Cliente Depois do Backup/);
    const kept = readdirSync(backups).filter((n) => n.includes('-antes-de-restaurar'));
    assert.equal(kept.length, 1, `the replaced database kept as a copy: ${readdirSync(backups)}`);

    // A backup file cut short is refused with a clear message; the data stays as it was.
    const copy = readdirSync(backups).find((n) => /^tarvo-[\d-]+\.db\.gz$/.test(n));
    const bytes = readFileSync(join(backups, copy));
    const cut = join(desktop.home, 'cortado.db.gz');
    writeFileSync(cut, bytes.subarray(0, Math.floor(bytes.length / 2)));
    const before = readdirSync(backups).sort();
    await w.go('/settings');
    await w.type("//input[@aria-label='Arquivo de backup']", cut);
    await w.click("//button[normalize-space()='Restaurar arquivo']");
    await w.confirm();
    await w.shows(/Backup recusado/, 'the refusal');
    assert.match(await w.text(), /Nada foi alterado/);
    assert.deepEqual(readdirSync(backups).sort(), before, 'no copy was made for a refused file');
    page = await listed('Cliente Antes do Backup');
    assert.doesNotMatch(page, /Cliente Depois do Backup/);
    assert.doesNotMatch(page, /Bem-vindo de volta/, 'still signed in');
  });

  test('an office server on PostgreSQL is chosen, used from the next start, and left again', async (t) => {
    if (skip) return t.skip('something else listens on 127.0.0.1:8787');
    const pg = await startPostgres();
    const foreign = await startForeignServer();
    let office;
    try {
      office = await startTarvoServer({ args: ['--database', pg.url] });
      const bruno = await apiAccount(office, 'Bruno Escritório', { tag: 'office' });
      await apiOrder(office, bruno, { typologyId: 2, customer: 'Cliente do Escritório', receiveDate: '2026-12-03' });
      const carla = await apiAccount(LOCAL_API, 'Carla Local', { tag: 'local' });
      await apiOrder(LOCAL_API, carla, { typologyId: 2, customer: 'Cliente Deste Computador', receiveDate: '2026-12-04' });

      await w.client.executeScript(`localStorage.setItem('auth-storage', arguments[0]);`, [carla.stored]);
      await w.go('/settings');
      await w.shows(/Em uso agora: este computador\./);
      await w.click("//label[normalize-space()='Servidor do escritório']");

      // Refused in the host, each with its reason, and nothing saved.
      const refusals = [
        ['http://servidor.example.com', /Use um endereço HTTPS/],
        [foreign.url, /não é um servidor Tarvo/],
        ['http://127.0.0.1:9', /Não foi possível conectar/],
      ];
      for (const [address, reason] of refusals) {
        await w.type("//input[@id='officeServer']", address);
        await w.click("//button[normalize-space()='Verificar e salvar']");
        await waitFor(async () => reason.test(await w.text()), 30000, `the refusal of ${address}`);
      }
      const choiceFile = join(desktop.env.XDG_DATA_HOME, 'com.tarvo.desktop', 'server.json');
      assert.throws(() => readFileSync(choiceFile), 'nothing saved for a refused address');

      await w.type("//input[@id='officeServer']", office.url);
      await w.click("//button[normalize-space()='Verificar e salvar']");
      await w.shows(/Servidor do escritório salvo/);
      assert.equal(JSON.parse(readFileSync(choiceFile, 'utf8')).office, `${office.url}/api`);

      // The next start talks to the office server only: no local server, and the session of
      // this computer's server is not carried over.
      await w.relaunch();
      assert.equal(await localAnswers(), false, 'no local server with an office server chosen');
      await w.signIn(bruno.email);
      let page = await listed('Cliente do Escritório');
      assert.doesNotMatch(page, /Cliente Deste Computador/);
      await w.go('/settings');
      await w.shows(new RegExp(`Em uso agora: servidor do escritório \\(${office.url.replace(/[.]/g, '\\.')}/api\\)`));
      // PostgreSQL's backups are its administrator's.
      await w.shows(/pg_dump/);

      // One click back to this computer, whose data is where it was.
      await w.click("//label[normalize-space()='Este computador']");
      await w.shows(/Este computador será usado/);
      await w.relaunch();
      await waitFor(localAnswers, 15000, 'the local server again');
      await w.signIn(carla.email);
      page = await listed('Cliente Deste Computador');
      assert.doesNotMatch(page, /Cliente do Escritório/);
    } finally {
      await office?.stop();
      await foreign.stop();
      await pg.stop();
    }
  });
});

// Before an update is installed the window stops its server and copies the local database into
// the backup folder; a copy that fails stops the install with its reason, and the server comes
// back either way.
describe('the copy of the local database before an update', () => {
  let desktop;
  let client;
  let updates;
  let skip = false;
  const pkg = randomBytes(64 * 1024);

  before(async () => {
    if (await localAnswers()) {
      skip = true;
      return;
    }
    updates = await startFakeUpdates();
    const url = updates.addPackage('/pkg/tarvo_0.1.29_amd64.deb', pkg);
    updates.setManifest({
      version: '0.1.29',
      pub_date: '2026-12-01T10:00:00Z',
      platforms: { 'linux-x86_64-deb': { url, signature: sign(pkg, join(testKeyDir, 'key.sec')) } },
    });
    desktop = await Desktop.start({ env: { TARVO_LOCAL_SERVER: '1', TARVO_UPDATE_ENDPOINT: updates.endpoint } });
    // The graphical privilege prompt's stand-in: notes that it ran and answers success.
    writeFileSync(join(desktop.home, 'bin', 'pkexec'), `#!/bin/sh\necho ran >> '${join(desktop.home, 'pkexec.log')}'\n`);
    chmodSync(join(desktop.home, 'bin', 'pkexec'), 0o755);
    client = await desktop.launch({ binary: testUpdatesHostBinary });
    await waitFor(localAnswers, 15000, 'the local server');
  });

  after(async () => {
    await client?.deleteSession().catch(() => {});
    await desktop?.stop();
    await updates?.stop();
  });

  const pageText = () => client.executeScript('return document.body.innerText', []);
  const installerRuns = () => {
    const log = join(desktop.home, 'pkexec.log');
    return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).length : 0;
  };
  const reacted = async () => /Baixando atualização|Atualização instalada|Erro ao instalar/.test(await pageText());

  // The toast slides in: the click waits for "Atualizar" to stand still and is repeated until the
  // UI reacts to it.
  async function offerAndClick() {
    await client.refresh();
    await waitFor(async () => (await pageText()).includes('Nova versão disponível: 0.1.29'), 20000, 'the update toast');
    const rect = `const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Atualizar');
      if (!b) return null; const r = b.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].join(',');`;
    await waitFor(async () => {
      if (await reacted()) return true;
      const first = await client.executeScript(rect, []);
      await new Promise((r) => setTimeout(r, 150));
      if (!first || first !== (await client.executeScript(rect, []))) return false;
      const [button] = await client.findElements('xpath', "//button[normalize-space()='Atualizar']");
      if (!button) return false;
      try {
        await client.elementClick(Object.values(button)[0]);
      } catch (error) {
        if (/stale element|not interactable/.test(String(error))) return false;
        throw error;
      }
      return waitFor(reacted, 2000, 'the UI to react').catch(() => false);
    }, 20000, 'a click on Atualizar that starts the update');
  }

  test('a failed copy stops the install with its reason; a good one comes first, then the installer', async (t) => {
    if (skip) return t.skip('something else listens on 127.0.0.1:8787');
    const backups = join(desktop.env.XDG_DATA_HOME, 'com.tarvo.desktop', 'Backups');
    // The backup folder cannot be written (a file stands where it was).
    rmSync(backups, { recursive: true, force: true });
    writeFileSync(backups, 'not a folder');
    await offerAndClick();
    await waitFor(async () => (await pageText()).includes('Erro ao instalar atualização'), 60000, 'the error toast');
    assert.match(await pageText(), /[Nn]ão foi possível fazer o backup dos dados antes de atualizar/);
    assert.equal(installerRuns(), 0, 'the installer did not run without a copy');
    await waitFor(localAnswers, 15000, 'the local server back after the refused install');

    rmSync(backups, { force: true });
    mkdirSync(backups);
    await offerAndClick();
    await waitFor(async () => (await pageText()).includes('Atualização instalada!'), 60000, 'the installed toast');
    assert.equal(installerRuns(), 1);
    const copies = readdirSync(backups).filter((n) => /^tarvo-[\d-]+-antes-da-atualizacao\.db\.gz$/.test(n));
    assert.equal(copies.length, 1, `the copy before the update: ${readdirSync(backups)}`);
    // Nothing replaced this program (the stand-in installs nothing): its server is back.
    await waitFor(localAnswers, 15000, 'the local server back after the install');
  });
});
