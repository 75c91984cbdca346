// A loopback stand-in for the update download server: GET /updates.json answers the manifest the
// test sets, GET /pkg/{name} the package bytes the test sets (sent in several chunks, with its
// length announced). Signatures are made with Debian's minisign in the test itself.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const repo = resolve(import.meta.dirname, '..', '..');
/** The key pair the test host was built with (its public key is compiled into it). */
export const testKeyDir = process.env.TARVO_TEST_KEY_DIR ?? join(repo, 'build', 'update-test-key');

/** A fresh minisign key pair in a folder of its own: { dir, pub, sec, remove() }. */
export function makeKeyPair() {
  const dir = mkdtempSync(join(tmpdir(), 'tarvo-key-'));
  execFileSync('minisign', ['-G', '-W', '-f', '-p', join(dir, 'key.pub'), '-s', join(dir, 'key.sec')], { stdio: 'ignore' });
  return { dir, pub: join(dir, 'key.pub'), sec: join(dir, 'key.sec'), remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** Signs `bytes` with the secret key at `secretKey`; answers the signature file as base64. */
export function sign(bytes, secretKey) {
  const dir = mkdtempSync(join(tmpdir(), 'tarvo-sign-'));
  try {
    const file = join(dir, 'package.deb');
    writeFileSync(file, bytes);
    execFileSync('minisign', ['-S', '-s', secretKey, '-m', file, '-t', 'tarvo update'], { stdio: 'ignore' });
    return readFileSync(`${file}.minisig`).toString('base64');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export async function startFakeUpdates() {
  const requests = [];
  let manifest = null;
  const packages = new Map();
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    requests.push(`${req.method} ${path}`);
    if (req.method === 'GET' && path === '/updates.json' && manifest) {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(manifest));
      return;
    }
    const bytes = req.method === 'GET' && packages.get(path);
    if (!bytes) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/vnd.debian.binary-package', 'Content-Length': bytes.length });
    // Several writes, so the host sees the download arrive in pieces.
    const step = 16 * 1024;
    let at = 0;
    const next = () => {
      if (at >= bytes.length) return res.end();
      const chunk = bytes.subarray(at, at + step);
      at += step;
      if (res.write(chunk)) setImmediate(next);
      else res.once('drain', next);
    };
    next();
  });
  await new Promise((ok, fail) => server.once('error', fail).listen(0, '127.0.0.1', ok));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    endpoint: `${url}/updates.json`,
    requests,
    /** The manifest answered from now on (an object), or null for 404. */
    setManifest(m) {
      manifest = m;
    },
    /** Serves `bytes` at `path` (e.g. "/pkg/tarvo_0.1.29_amd64.deb"); answers its address. */
    addPackage(path, bytes) {
      packages.set(path, bytes);
      return `${url}${path}`;
    },
    stop: () => new Promise((ok) => server.close(() => ok())),
  };
}
