// A loopback stand-in for the update download server: GET /updates.json answers the manifest the
// test sets, GET /pkg/{name} the package bytes the test sets (sent in several chunks, with its
// length announced), and two hostile servers: an endless body without a length, and one that
// trickles a few bytes a second. Signatures are made with Debian's minisign in the test itself.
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
  const hostile = new Map();
  const sent = new Map();
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    requests.push(`${req.method} ${path}`);
    if (req.method === 'GET' && path === '/updates.json' && manifest) {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(manifest));
      return;
    }
    const kind = req.method === 'GET' && hostile.get(path);
    if (kind) {
      sent.set(path, 0);
      let stopped = false;
      res.on('close', () => (stopped = true));
      if (kind.type === 'endless') {
        // Chunked, no length, never ending: written as fast as the client takes it.
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        const block = Buffer.alloc(256 * 1024, 0x5a);
        const next = () => {
          while (!stopped) {
            sent.set(path, sent.get(path) + block.length);
            if (!res.write(block)) return res.once('drain', next);
          }
        };
        next();
      } else {
        // A believable length, delivered `rate` bytes a second.
        res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': kind.length });
        const timer = setInterval(() => {
          if (stopped) return clearInterval(timer);
          const piece = Buffer.alloc(Math.round(kind.rate / 10), 0x5a);
          sent.set(path, sent.get(path) + piece.length);
          res.write(piece);
        }, 100);
        res.on('close', () => clearInterval(timer));
      }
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
    /** Serves an endless body without a length at `path`; answers its address. */
    addEndless(path) {
      hostile.set(path, { type: 'endless' });
      return `${url}${path}`;
    },
    /** Serves `length` announced bytes at `rate` bytes a second at `path`; answers its address. */
    addTrickle(path, { length, rate }) {
      hostile.set(path, { type: 'trickle', length, rate });
      return `${url}${path}`;
    },
    /** Bytes written so far for a hostile path. */
    sentTo: (path) => sent.get(path) ?? 0,
    stop: () =>
      new Promise((ok) => {
        server.close(() => ok());
        server.closeAllConnections?.();
      }),
  };
}
