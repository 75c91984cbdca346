// The real API server in browser mode for the end-to-end suites: a throw-away folder with its
// SQLite database and mail outbox, a loopback port chosen by the system, and the built UI served
// on the same origin as the API.
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, readdir, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { defaultUiDist } from './static-server.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const serverBin = process.env.TARVO_SERVER_BIN ?? join(repo, 'build', 'server', 'tarvo-server');

const runFile = promisify(execFile);
const START_TIMEOUT_MS = 15000;
const STOP_TIMEOUT_MS = 5000;

/**
 * Starts tarvo-server; `args` adds flags (e.g. ['--access-token-ttl', '2']); `shareWith`, another
 * started server, makes this one use that server's database and token secret (its tokens are
 * then good on both). Resolves with its base URL, the database and outbox paths, helpers to read
 * both, and stop().
 */
export async function startTarvoServer({ uiDist = defaultUiDist, args = [], shareWith } = {}) {
  await stat(serverBin).catch(() => {
    throw new Error(`no tarvo-server at ${serverBin} (build it, or set TARVO_SERVER_BIN)`);
  });
  await stat(join(uiDist, 'index.html')).catch(() => {
    throw new Error(`no built UI at ${uiDist} (build it, or set TARVO_UI_DIST)`);
  });
  const dir = await mkdtemp(join(tmpdir(), 'tarvo-e2e-server-'));
  const dbPath = shareWith ? shareWith.dbPath : join(dir, 'tarvo.db');
  const tokenSecretFile = shareWith ? shareWith.tokenSecretFile : join(dir, 'token-secret');
  const outbox = join(dir, 'outbox');
  const child = spawn(
    serverBin,
    [
      '--listen', '127.0.0.1:0',
      '--database', `sqlite:${dbPath}`,
      '--outbox', outbox,
      '--token-secret-file', tokenSecretFile,
      '--ui', resolve(uiDist),
      // Suites register many accounts from one address.
      '--register-attempts', '100000',
      // No outside host: a suite that locates addresses passes its stand-in's --geocoder-url.
      '--geocoder', 'none',
      ...args,
    ],
    { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, TARVO_SMTP_URL: '' } },
  );
  let log = '';
  const exited = new Promise((ok) => child.once('exit', (code, signal) => ok({ code, signal })));

  let url;
  try {
    url = await new Promise((ok, fail) => {
      const timer = setTimeout(() => fail(new Error(`tarvo-server did not start in time:\n${log}`)), START_TIMEOUT_MS);
      const onData = (chunk) => {
        log += chunk;
        // The server names the address it actually bound (port 0 lets the system choose).
        const m = /listening on (http:\/\/[\d.]+:\d+)/.exec(log);
        if (m) {
          clearTimeout(timer);
          ok(m[1]);
        }
      };
      child.stdout.setEncoding('utf8').on('data', onData);
      child.stderr.setEncoding('utf8').on('data', onData);
      exited.then(({ code, signal }) => {
        clearTimeout(timer);
        fail(new Error(`tarvo-server exited (${code ?? signal}) before listening:\n${log}`));
      });
    });
  } catch (error) {
    child.kill('SIGKILL');
    await rm(dir, { recursive: true, force: true });
    throw error;
  }

  return {
    url,
    apiUrl: `${url}/api`,
    dir,
    dbPath,
    tokenSecretFile,
    outbox,
    log: () => log,

    /** Runs SQL on the server's database with the sqlite3 program; resolves with its output. */
    async sqlite(sql) {
      const { stdout } = await runFile('sqlite3', ['-cmd', '.timeout 5000', dbPath, sql]);
      return stdout.trim();
    },

    /** The texts of the mails written so far, oldest first. */
    async mails() {
      let names;
      try {
        names = (await readdir(outbox)).filter((n) => n.endsWith('.eml')).sort();
      } catch {
        return [];
      }
      return Promise.all(names.map((n) => readFile(join(outbox, n), 'utf8')));
    },

    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS);
        await exited;
        clearTimeout(timer);
      }
      await rm(dir, { recursive: true, force: true });
    },
  };
}

/** Calls the API from the test itself (not from the page), e.g. to change what a user set up. */
export async function callApi(server, method, path, { token, body } = {}) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetch(`${server.apiUrl}${path}`, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let json;
  try {
    json = text ? JSON.parse(text) : undefined;
  } catch {
    json = text;
  }
  return { status: response.status, body: json };
}
