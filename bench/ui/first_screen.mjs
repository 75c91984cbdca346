// JavaScript a screen needs before it shows, read from a built UI: the entry script named by
// index.html plus every script it imports statically, then, for a screen behind the sign-in, the
// chunks of the screens it opens (the frame and the page) with their static imports. Bytes raw,
// gzip (level 9) and Brotli (quality 11, as the desktop host embeds them).
// Usage: node bench/ui/first_screen.mjs [DIST]  (default: build/ui-dist, else ui/dist)
import { existsSync, readdirSync as readdir, readFileSync } from 'node:fs';
import { join, posix } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const root = new URL('../..', import.meta.url).pathname;
const dist = process.argv[2] ?? [join(root, 'build/ui-dist'), join(root, 'ui/dist')].find((d) => existsSync(join(d, 'index.html')));
if (!dist || !existsSync(join(dist, 'index.html'))) {
  console.error('no built UI: build it first (npm run build in ui/, or cmake --build build) or name its folder');
  process.exit(1);
}

// Screens by the chunks that hold them beyond the entry (named after the module that is loaded
// lazily). A build without them is a single bundle: the entry then holds every screen.
const SCREENS = [
  ['sign-in (/login)', []],
  ['board after sign-in (/service-orders)', ['MainLayout', 'ServiceOrdersPage']],
  ['dashboard after sign-in (/dashboard)', ['MainLayout', 'DashboardPage']],
];

const html = readFileSync(join(dist, 'index.html'), 'utf8');
const entry = html.match(/<script[^>]*type="module"[^>]*src="\/([^"]+\.js)"/)?.[1];
if (!entry) throw new Error('index.html names no module script');

const scripts = new Map();
function script(file) {
  if (!scripts.has(file)) {
    const code = readFileSync(join(dist, file), 'utf8');
    // Static imports and re-exports of other chunks, as Rollup writes them (`import{a as b}from"./x.js"`,
    // `import"./x.js"`, `export{...}from"./x.js"`); `import("./x.js")` is dynamic and left out.
    const imports = [...code.matchAll(/(?:\bimport|\bexport)\s*(?:[\w$*{}\s,]+?\s*from\s*)?["'](\.{1,2}\/[^"']+\.js)["']/g)].map((m) =>
      posix.normalize(posix.join(posix.dirname(file), m[1])),
    );
    scripts.set(file, { bytes: Buffer.from(code), imports });
  }
  return scripts.get(file);
}

function closure(files) {
  const seen = new Set();
  const visit = (file) => {
    if (seen.has(file)) return;
    seen.add(file);
    script(file).imports.forEach(visit);
  };
  files.forEach(visit);
  return seen;
}

function chunkOf(name) {
  const dir = join(dist, 'assets');
  const found = readdir(dir).filter((f) => new RegExp(`^${name}-[A-Za-z0-9_-]{8}\\.js$`).test(f));
  if (found.length > 1) throw new Error(`more than one chunk named ${name}: ${found.join(', ')}`);
  return found[0] ? `assets/${found[0]}` : null;
}

const allScripts = readdir(join(dist, 'assets')).filter((f) => f.endsWith('.js'));
const split = allScripts.length > 1;
const rows = [];
for (const [screen, lazyChunks] of SCREENS) {
  const starts = [entry];
  for (const name of lazyChunks) {
    const chunk = chunkOf(name);
    if (chunk) starts.push(chunk);
    else if (split) throw new Error(`the split build has no chunk named ${name}`);
  }
  const files = [...closure(starts)];
  const raw = Buffer.concat(files.map((f) => script(f).bytes));
  // Each file is compressed on its own, as it is stored and sent.
  const sum = (pack) => files.reduce((n, f) => n + pack(script(f).bytes).length, 0);
  rows.push({
    screen,
    files: files.length,
    raw: raw.length,
    gzip: sum((b) => gzipSync(b, { level: 9 })),
    brotli: sum((b) => brotliCompressSync(b, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } })),
  });
}

const fmt = (n) => n.toLocaleString('en-US');
const total = allScripts.reduce((n, f) => n + readFileSync(join(dist, 'assets', f)).length, 0);
console.log(`${dist}: ${allScripts.length} script file(s), ${fmt(total)} bytes in all; entry ${entry}`);
console.log('| Screen | JavaScript files | Bytes | Brotli | gzip |');
console.log('|---|---|---|---|---|');
for (const r of rows) console.log(`| ${r.screen} | ${r.files} | ${fmt(r.raw)} | ${fmt(r.brotli)} | ${fmt(r.gzip)} |`);
