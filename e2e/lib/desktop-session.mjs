// Runs the real desktop host under Xvfb with a window manager and drives it through
// WebKitWebDriver with a W3C WebDriver client.
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import WebDriver from 'webdriver';

const repo = resolve(import.meta.dirname, '..', '..');
export const hostBinary = process.env.TARVO_HOST_BIN ?? join(repo, 'build', 'host', 'tarvo');
// The same host built with the build tree's test update key, its update endpoint read from
// TARVO_UPDATE_ENDPOINT (the shipped host has neither).
export const testUpdatesHostBinary =
  process.env.TARVO_TEST_UPDATES_BIN ?? join(repo, 'build', 'host', 'tarvo-test-updates');

function freePort() {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.unref();
    s.on('error', fail);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
}

async function startXvfb() {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((ok, fail) => {
    let text = '';
    proc.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) ok(`:${text.trim()}`);
    });
    proc.on('exit', (code) => fail(new Error(`Xvfb exited with ${code}`)));
  });
  return { proc, display };
}

async function waitFor(predicate, timeoutMs = 10000, what = 'condition') {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// One desktop: X server, window manager, WebDriver service and a profile folder that outlives
// single runs of the host (so local storage can be read back by the next run).
export class Desktop {
  // `env`: extra environment for the host (it inherits the WebDriver service's).
  static async start({ env = {} } = {}) {
    const d = new Desktop();
    const x = await startXvfb();
    d.xvfb = x.proc;
    d.display = x.display;
    d.home = mkdtempSync(join(tmpdir(), 'tarvo-desktop-'));
    // What the host hands the desktop to open (folders, links) is written down instead of opened.
    const bin = join(d.home, 'bin');
    mkdirSync(bin);
    // The host's temporary files land here, where a test can see what was left behind.
    d.tmp = join(d.home, 'tmp');
    mkdirSync(d.tmp);
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(d.home, 'opened.log')}'\n`);
    chmodSync(join(bin, 'xdg-open'), 0o755);
    // GIO asks the desktop's default handler first; where the system has one for web links (a
    // browser registered in the MIME cache), the stand-in is made that handler for this profile.
    mkdirSync(join(d.home, 'data', 'applications'), { recursive: true });
    mkdirSync(join(d.home, 'config'), { recursive: true });
    const schemes = ['http', 'https', 'mailto', 'tel'].map((s) => `x-scheme-handler/${s}`);
    writeFileSync(
      join(d.home, 'data', 'applications', 'tarvo-test-opener.desktop'),
      `[Desktop Entry]\nType=Application\nName=Opener stand-in\nNoDisplay=true\nExec=${join(bin, 'xdg-open')} %u\n` +
        `MimeType=${schemes.join(';')};\n`,
    );
    writeFileSync(
      join(d.home, 'config', 'mimeapps.list'),
      `[Default Applications]\n${schemes.map((s) => `${s}=tarvo-test-opener.desktop`).join('\n')}\n`,
    );
    d.env = {
      ...process.env,
      PATH: `${bin}:${process.env.PATH}`,
      DISPLAY: d.display,
      XDG_DATA_HOME: join(d.home, 'data'),
      XDG_CACHE_HOME: join(d.home, 'cache'),
      XDG_CONFIG_HOME: join(d.home, 'config'),
      HOME: d.home,
      TMPDIR: d.tmp,
      NO_AT_BRIDGE: '1',
      // The window starts no API server of its own unless a test asks for it; one it starts asks
      // no outside geocoder.
      TARVO_LOCAL_SERVER: '0',
      TARVO_GEOCODER: 'none',
      ...env,
    };
    delete d.env.WAYLAND_DISPLAY;
    d.wm = spawn('openbox', [], { env: d.env, stdio: 'ignore' });
    d.port = await freePort();
    d.driver = spawn('WebKitWebDriver', [`--port=${d.port}`, '--host=127.0.0.1'], {
      env: d.env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    // What the host writes (with TARVO_CONSOLE=1 also the page's console lines), kept for checks.
    d.output = '';
    const keep = (chunk) => {
      d.output = (d.output + chunk).slice(-1_000_000);
    };
    d.driver.stdout.on('data', keep);
    d.driver.stderr.on('data', keep);
    await waitFor(async () => {
      try {
        const r = await fetch(`http://127.0.0.1:${d.port}/status`);
        return r.ok;
      } catch {
        return false;
      }
    }, 10000, 'WebKitWebDriver');
    return d;
  }

  // What the host asked the desktop to open so far (see the xdg-open stand-in above).
  opened() {
    const log = join(this.home, 'opened.log');
    return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : [];
  }

  // Starts the host and returns a WebDriver client attached to its main web view.
  async launch({ binary = hostBinary } = {}) {
    const client = await WebDriver.newSession({
      hostname: '127.0.0.1',
      port: this.port,
      path: '/',
      logLevel: 'error',
      connectionRetryCount: 0,
      capabilities: {
        'webkitgtk:browserOptions': { binary, args: ['--automation'] },
      },
    });
    await waitFor(async () => (await client.executeScript('return document.readyState', [])) === 'complete', 15000, 'page load');
    return client;
  }

  // Waits until every program the WebDriver service started (the host and its web processes) has
  // ended: the positive sign that a closed window's shutdown steps have all run.
  async hostEnded(timeoutMs = 10000) {
    await waitFor(() => {
      try {
        execFileSync('pgrep', ['-P', String(this.driver.pid)], { stdio: 'ignore' });
        return false;
      } catch (error) {
        if (error.status === 1) return true; // pgrep: no such process
        throw error;
      }
    }, timeoutMs, 'the host to end');
  }

  // Runs an X client tool (wmctrl, xdotool, xwininfo) on this display.
  x(tool, args) {
    return execFileSync(tool, args, { env: this.env, encoding: 'utf8' });
  }

  // The X window id of the first window whose title matches `name`, once one shows.
  windowNamed(name, what = name) {
    return waitFor(() => {
      try {
        return this.x('xdotool', ['search', '--name', name]).trim().split('\n')[0];
      } catch {
        return ''; // xdotool exits 1 while there is none
      }
    }, 10000, what);
  }

  async stop() {
    for (const p of [this.driver, this.wm, this.xvfb]) p?.kill('SIGTERM');
    // The engine's processes may still be writing their data as they end: retry a folder that
    // refills while it is removed.
    rmSync(this.home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}

export { waitFor };

const dragSourceBinary = process.env.TARVO_DRAG_SOURCE_BIN ?? join(repo, 'build', 'host', 'tarvo_drag_source');

// Drags files from a small GTK source window (host/tests/drag_source.cpp) at the top-left corner
// and drops them on the screen at `at`, the way a file manager would. The source must live until
// the drop's data has been fetched from it: `until` (async) tells when that is; its value is
// answered.
export async function dropFiles(desktop, paths, { at: [x, y] = [700, 520], until = async () => {} } = {}) {
  const source = spawn(dragSourceBinary, paths, { env: desktop.env, stdio: 'ignore' });
  try {
    const win = await desktop.windowNamed('tarvo-drag-source', 'drag source window');
    desktop.x('xdotool', ['windowmove', '--sync', win, '0', '0']);
    await new Promise((r) => setTimeout(r, 300));
    desktop.x('xdotool', ['mousemove', '--sync', '40', '40', 'mousedown', '1']);
    for (const [px, py] of [[60, 60], [120, 120], [300, 300], [x - 100, y - 20], [x, y]]) {
      desktop.x('xdotool', ['mousemove', '--sync', String(px), String(py)]);
      await new Promise((r) => setTimeout(r, 100));
    }
    desktop.x('xdotool', ['mouseup', '1']);
    return await until();
  } finally {
    source.kill();
  }
}

// Invokes a host command from the page and reports {ok} or {err}, never throwing.
export function invokeInPage(client, command, args) {
  return client.executeAsyncScript(
    `const [command, args, done] = arguments;
     window.__TARVO__.invoke(command, args).then((ok) => done({ ok }), (err) => done({ err }));`,
    [command, args],
  );
}
