// The installed app works on its own: with nothing on the local API address the window starts
// tarvo-server (SQLite in the per-user data folder) and stops it on close; a server that was
// already running is left alone.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { Desktop, waitFor } from '../lib/desktop-session.mjs';
import { startTarvoServer } from '../lib/server.mjs';

const LOCAL = { host: '127.0.0.1', port: 8787 };

function answers() {
  return new Promise((ok) => {
    const socket = connect(LOCAL);
    socket.once('connect', () => {
      socket.destroy();
      ok(true);
    });
    socket.once('error', () => ok(false));
  });
}

describe('the window and the local API server', () => {
  test('starts tarvo-server when nothing answers and stops it when the window closes', async (t) => {
    if (await answers()) return t.skip('something else listens on 127.0.0.1:8787');
    const desktop = await Desktop.start({ env: { TARVO_LOCAL_SERVER: '1' } });
    try {
      const client = await desktop.launch();
      assert.ok(await answers(), 'the server listens once the window is up');
      const status = await client.executeAsyncScript(
        `const done = arguments[0];
         fetch('http://127.0.0.1:8787/api/auth/me').then((r) => done(r.status), (e) => done(String(e)));`, []);
      assert.equal(status, 401, 'the UI reaches the API');
      assert.ok(existsSync(join(desktop.env.XDG_DATA_HOME, 'com.tarvo.desktop', 'tarvo.db')));
      await client.deleteSession();
      await waitFor(async () => !(await answers()), 10000, 'the server to stop');
    } finally {
      await desktop.stop();
    }
  });

  // A session that ends (log-out, shutdown, `kill`) ends the host with a signal, not a closed
  // window, and a host may also be killed outright or crash: the server it started must not
  // outlive it and keep the port.
  for (const [signal, why] of [
    ['SIGTERM', 'the host stops it on its way out'],
    ['SIGKILL', 'the server notices its parent is gone'],
  ]) {
    test(`stops the server it started when the host is ended by ${signal} (${why})`, async (t) => {
      if (await answers()) return t.skip('something else listens on 127.0.0.1:8787');
      const desktop = await Desktop.start({ env: { TARVO_LOCAL_SERVER: '1' } });
      let server;
      try {
        const client = await desktop.launch();
        assert.ok(await answers(), 'the server listens once the window is up');
        const host = execFileSync('pgrep', ['-P', String(desktop.driver.pid), '-x', 'tarvo'], { encoding: 'utf8' }).trim();
        assert.match(host, /^\d+$/, 'one host process');
        server = Number(execFileSync('pgrep', ['-P', host, '-x', 'tarvo-server'], { encoding: 'utf8' }).trim());
        process.kill(Number(host), signal);
        await desktop.hostEnded();
        await waitFor(async () => !(await answers()), 5000, 'the server to end with the host');
        await client.deleteSession().catch(() => {});
      } finally {
        // A failed run must not leave the port taken for the cases after it.
        try {
          if (server) process.kill(server, 'SIGKILL');
        } catch {}
        await desktop.stop();
      }
    });
  }

  test('leaves a server the user started alone', async (t) => {
    if (await answers()) return t.skip('something else listens on 127.0.0.1:8787');
    const server = await startTarvoServer({ args: ['--listen', `${LOCAL.host}:${LOCAL.port}`] });
    const desktop = await Desktop.start({ env: { TARVO_LOCAL_SERVER: '1' } });
    try {
      const client = await desktop.launch();
      await client.deleteSession();
      await desktop.hostEnded();
      assert.ok(await answers(), 'still running after the window closed');
      assert.ok(!existsSync(join(desktop.env.XDG_DATA_HOME, 'com.tarvo.desktop', 'tarvo.db')), 'no second database');
    } finally {
      await desktop.stop();
      await server.stop();
    }
  });
});
