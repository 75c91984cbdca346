// Status board in Chromium against the real server, side by side with its floor
// (bench/ui/board-floor.html: the same columns and 16 cards each, built with plain DOM calls),
// interleaved run by run: the list's arrival (the browser's response end, before any parsing) and
// its parsing to the painted board, navigation to the painted board, the longest frame of a pointer
// drag, and a drop to the moved card painted. Usage: node bench/ui/board.mjs (ORDERS=2000 RUNS=5;
// TARVO_SERVER_BIN and TARVO_UI_DIST as for the end-to-end suites).
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium } from '../../e2e/lib/browser.mjs';
import { startTarvoServer } from '../../e2e/lib/server.mjs';
import { defaultUiDist } from '../../e2e/lib/static-server.mjs';
import { seedOrders } from '../lib/orders.mjs';

const ORDERS = Number(process.env.ORDERS ?? 2000);
const RUNS = Number(process.env.RUNS ?? 5);
const FLOOR_PATH = '/bench-board-floor.html';
const PAINTED = 'tarvo:os-board-painted';
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};

/**
 * Once the page's board holds the whole list (the columns' counts, which every column shows
 * whatever cards it mounts): navigation → painted, list response end → painted and list parsed →
 * painted, with "painted" the first board-painted mark after the list was parsed.
 */
async function loadFigures(page) {
  await page.waitForFunction(
    (orders) =>
      [...document.querySelectorAll('[data-testid="column-count"]')].reduce((sum, e) => sum + Number(e.textContent), 0) === orders &&
      performance.getEntriesByName('tarvo:os-board-painted').length > 0,
    ORDERS,
    { timeout: 60000 },
  );
  await page.waitForFunction(
    () => {
      const parsed = performance.getEntriesByName('tarvo:os-list-parsed').at(-1);
      return parsed && performance.getEntriesByName('tarvo:os-board-painted').some((e) => e.startTime >= parsed.startTime);
    },
    null,
    { timeout: 60000 },
  );
  return page.evaluate(() => {
    const parsed = performance.getEntriesByName('tarvo:os-list-parsed').at(-1).startTime;
    const painted = performance.getEntriesByName('tarvo:os-board-painted').find((e) => e.startTime >= parsed).startTime;
    const list = performance.getEntriesByType('resource').filter((r) => /\/api\/os(\?|$)/.test(r.name)).at(-1);
    return { navigation: painted, arrived: painted - list.responseEnd, parsed: painted - parsed, fetch: list.responseEnd - list.startTime };
  });
}

/**
 * Watches the board for the move of card `id` into "Pausada": the first commit at which the
 * column's count has grown by one and the card has left "Recebida" (it may land beyond the cards
 * the column mounts), and the paint after it (the next frame's start, then its tasks).
 */
const watchMove = (page, id) =>
  page.evaluate((id) => {
    const count = (status) => Number(document.querySelector(`[data-status="${status}"] [data-testid="column-count"]`)?.textContent);
    const before = count('Pausada');
    window.__moved = null;
    const observer = new MutationObserver(() => {
      if (count('Pausada') !== before + 1 || document.querySelector(`[data-status="Recebida"] [data-os-id="${id}"]`)) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => (window.__moved = performance.now()), 0));
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  }, id);

const movedAt = async (page) => {
  await page.waitForFunction(() => window.__moved !== null, null, { timeout: 60000 });
  return page.evaluate(() => window.__moved - performance.getEntriesByName('tarvo:os-drop').at(-1).startTime);
};

async function productDrop(page) {
  const card = page.locator('[data-status="Recebida"] [data-os-id]').first();
  const id = await card.getAttribute('data-os-id');
  const from = await card.boundingBox();
  const to = await page.locator('[data-status="Pausada"]').boundingBox();
  await watchMove(page, id);
  const before = await page.evaluate(() => {
    window.__frames = [];
    window.__recording = true;
    const loop = (t) => {
      window.__frames.push(t);
      if (window.__recording) requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
    return performance.now();
  });
  await page.mouse.move(from.x + from.width / 2, from.y + 20);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2 + 8, from.y + 22, { steps: 2 });
  await page.mouse.move(to.x + to.width / 2, to.y + 200, { steps: 10 });
  await page.mouse.up();
  const moved = await movedAt(page);
  const longest = await page.evaluate((before) => {
    window.__recording = false;
    const marks = (name) => performance.getEntriesByName(name).filter((e) => e.startTime >= before);
    const start = marks('tarvo:os-drag-start')[0].startTime;
    const drop = marks('tarvo:os-drop')[0].startTime;
    const during = window.__frames.filter((t) => t >= start && t <= drop + 20);
    return Math.max(0, ...during.slice(1).map((t, i) => t - during[i]));
  }, before);
  // The server's answer and the list fetched after it are reconciled after the paint: the next
  // drop starts from a settled board.
  await page.waitForFunction(
    (before) => {
      const list = performance
        .getEntriesByType('resource')
        .find((r) => /\/api\/os(\?|$)/.test(r.name) && r.startTime > before && r.responseEnd > 0);
      return list && performance.getEntriesByName('tarvo:os-board-painted').some((e) => e.startTime > list.responseEnd);
    },
    before,
    { timeout: 60000 },
  );
  return { moved, longest };
}

async function floorDrop(page) {
  const id = await page.locator('[data-status="Recebida"] [data-os-id]').first().getAttribute('data-os-id');
  await watchMove(page, id);
  await page.evaluate((id) => window.floorDrop(Number(id), 'Pausada'), id);
  return movedAt(page);
}

async function main() {
  // The floor page is served by the server beside the UI, from a copy of the built UI: routing it
  // through the browser driver would route every request of both pages through this process.
  const uiDist = mkdtempSync(join(tmpdir(), 'tarvo-board-bench-'));
  cpSync(defaultUiDist, uiDist, { recursive: true });
  cpSync(new URL('./board-floor.html', import.meta.url), join(uiDist, FLOOR_PATH));
  cpSync(new URL('./board-floor.js', import.meta.url), join(uiDist, 'bench-board-floor.js'));
  const server = await startTarvoServer({ uiDist });
  // Nothing but the local server is reached (no request interception, which would slow both).
  const browser = await launchChromium(['--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1']);
  const load = [loadavg()[0]];
  try {
    const seeding = Date.now();
    const stored = await seedOrders(server, ORDERS);
    console.error(`seeded ${ORDERS} orders in ${Date.now() - seeding} ms`);
    const context = await browser.newContext({ viewport: { width: 2560, height: 1300 } });
    const product = await context.newPage();
    await product.goto(`${server.url}/login`);
    await product.evaluate((text) => localStorage.setItem('auth-storage', text), stored);
    const floor = await context.newPage();

    const figures = { product: [], floor: [] };
    // Only the page in front gets every frame (a page behind gets one a second): each is brought
    // to the front before it is measured.
    for (let run = 0; run < RUNS; run++) {
      await product.bringToFront();
      await product.goto(`${server.url}/service-orders`);
      figures.product.push(await loadFigures(product));
      await floor.bringToFront();
      await floor.goto(`${server.url}${FLOOR_PATH}`);
      figures.floor.push(await loadFigures(floor));
    }
    load.push(loadavg()[0]);

    const drops = { product: [], floor: [], longest: [] };
    for (let run = 0; run < RUNS; run++) {
      await product.bringToFront();
      const p = await productDrop(product);
      drops.product.push(p.moved);
      drops.longest.push(p.longest);
      await floor.bringToFront();
      drops.floor.push(await floorDrop(floor));
    }
    load.push(loadavg()[0]);
    // Every drop was stored: the product's board and the floor's moved RUNS cards each.
    const paused = await product.evaluate(
      () => document.querySelector('[data-status="Pausada"] [data-testid="column-count"]').textContent,
    );
    assert.ok(Number(paused) > 0);

    const range = (values) => `${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)}`;
    const ratio = (a, b) => {
      // Each product run and the floor run after it saw the same moment's load.
      const paired = a.map((v, i) => v / b[i]);
      return `×${(median(a) / median(b)).toFixed(2)} (paired ×${median(paired).toFixed(2)})`;
    };
    const row = (what, p, f) =>
      `| ${what} | ${median(p).toFixed(0)} ms (${range(p)}) | ${median(f).toFixed(0)} ms (${range(f)}) | ${ratio(p, f)} |`;
    const pick = (side, key) => figures[side].map((r) => r[key]);
    console.log(
      `Status board, ${ORDERS} service orders, ${RUNS} interleaved runs, headless Chromium (${await browser.version()}), ` +
        `load average ${load.map((l) => l.toFixed(1)).join(' → ')}`,
    );
    console.log('');
    console.log('| Measure | Board, median (range) | Floor, median (range) | Board / floor (median of pairs) |');
    console.log('|---|---|---|---|');
    console.log(row('GET /api/os, request to response end', pick('product', 'fetch'), pick('floor', 'fetch')));
    console.log(row('list arrived (response end) → board painted', pick('product', 'arrived'), pick('floor', 'arrived')));
    console.log(row('list parsed → board painted', pick('product', 'parsed'), pick('floor', 'parsed')));
    console.log(row('navigation → board painted', pick('product', 'navigation'), pick('floor', 'navigation')));
    console.log(row('drop → card moved and painted', drops.product, drops.floor));
    console.log(`| drag: longest frame between pick-up and drop | ${median(drops.longest).toFixed(0)} ms (${range(drops.longest)}) | | |`);
    await context.close();
  } finally {
    await browser.close();
    await server.stop();
    rmSync(uiDist, { recursive: true, force: true });
  }
}

await main();
