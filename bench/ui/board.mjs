// Status board in Chromium against the real server: the time from the arrival of the list of
// service orders to the painted board, and of one drag-and-drop, read from the UI's Performance
// API marks. Usage: node bench/ui/board.mjs  (ORDERS=2000 RUNS=5; TARVO_SERVER_BIN and
// TARVO_UI_DIST as for the end-to-end suites).
import assert from 'node:assert/strict';
import { launchChromium } from '../../e2e/lib/browser.mjs';
import { startTarvoServer } from '../../e2e/lib/server.mjs';
import { seedOrders } from '../lib/orders.mjs';

const ORDERS = Number(process.env.ORDERS ?? 2000);
const RUNS = Number(process.env.RUNS ?? 5);
const MARKS = {
  listArrived: 'tarvo:os-list-arrived',
  boardPainted: 'tarvo:os-board-painted',
  dragStart: 'tarvo:os-drag-start',
  drop: 'tarvo:os-drop',
};
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};

/** Milliseconds between the last mark `from` and the first mark `to` after it. */
function between(entries, from, to) {
  const start = entries.filter((e) => e.name === from).at(-1);
  assert.ok(start, `no mark ${from}`);
  const end = entries.find((e) => e.name === to && e.startTime >= start.startTime);
  assert.ok(end, `no mark ${to} after ${from}`);
  return end.startTime - start.startTime;
}

const marks = (page) => page.evaluate(() => performance.getEntriesByType('mark').map(({ name, startTime }) => ({ name, startTime })));

async function waitForMark(page, name, after = 0) {
  await page.waitForFunction(([n, t]) => performance.getEntriesByName(n).some((e) => e.startTime > t), [name, after], { timeout: 60000 });
}

async function main() {
  const server = await startTarvoServer();
  const browser = await launchChromium();
  try {
    const seeding = Date.now();
    const stored = await seedOrders(server, ORDERS);
    console.error(`seeded ${ORDERS} orders in ${Date.now() - seeding} ms`);
    const context = await browser.newContext({
      viewport: { width: 2560, height: 1300 },
    });
    const origin = new URL(server.url).origin;
    await context.route(
      (url) => url.origin !== origin,
      (route) => route.abort(),
    );
    const page = await context.newPage();
    await page.goto(`${server.url}/login`);
    await page.evaluate((text) => localStorage.setItem('auth-storage', text), stored);

    const render = [];
    const fetchToArrival = [];
    for (let run = 0; run < RUNS; run++) {
      await page.goto(`${server.url}/service-orders`);
      await waitForMark(page, MARKS.boardPainted);
      const entries = await marks(page);
      // Only a painted board holding the list counts (the first paint shows the spinner).
      const counted = await page.locator('[data-testid="column-count"]').allInnerTexts();
      assert.equal(
        counted.reduce((sum, n) => sum + Number(n), 0),
        ORDERS,
      );
      render.push(between(entries, MARKS.listArrived, MARKS.boardPainted));
      const nav = await page.evaluate(() => performance.getEntriesByType('resource').find((r) => /\/api\/os(\?|$)/.test(r.name)));
      if (nav) fetchToArrival.push(nav.responseEnd - nav.startTime);
    }

    // One drag-and-drop by pointer: a card of the first column onto the third. While it runs a
    // frame loop records every frame, so the longest frame shows how smoothly the card follows.
    const longestFrame = [];
    const dropToRepaint = [];
    for (let run = 0; run < RUNS; run++) {
      const card = page.locator('[data-status="Recebida"] [data-os-id]').first();
      const id = await card.getAttribute('data-os-id');
      const from = await card.boundingBox();
      const to = await page.locator('[data-status="Pausada"]').boundingBox();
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
      await page.mouse.move(from.x + from.width / 2 + 8, from.y + 22, {
        steps: 2,
      });
      await page.mouse.move(to.x + to.width / 2, to.y + 200, { steps: 10 });
      await page.mouse.up();
      await page.locator(`[data-status="Pausada"] [data-os-id="${id}"]`).waitFor({ timeout: 60000 });
      await waitForMark(page, MARKS.boardPainted, before);
      const frames = await page.evaluate(() => {
        window.__recording = false;
        return window.__frames;
      });
      const entries = (await marks(page)).filter((e) => e.startTime >= before);
      const start = entries.find((e) => e.name === MARKS.dragStart).startTime;
      const drop = entries.find((e) => e.name === MARKS.drop).startTime;
      const during = frames.filter((t) => t >= start && t <= drop + 20);
      longestFrame.push(Math.max(...during.slice(1).map((t, i) => t - during[i])));
      // Up to the last paint: the one that shows the refreshed list.
      const paints = entries.filter((e) => e.name === MARKS.boardPainted);
      dropToRepaint.push(paints.at(-1).startTime - drop);
    }

    const row = (what, values) =>
      `| ${what} | ${median(values).toFixed(0)} ms | ${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)} ms |`;
    console.log(`Status board, ${ORDERS} service orders, ${RUNS} runs, headless Chromium (${await browser.version()})`);
    console.log('');
    console.log('| Measure | Median | Range |');
    console.log('|---|---|---|');
    console.log(row('GET /api/os, request to response end (browser resource timing)', fetchToArrival));
    console.log(row('list arrived → board painted', render));
    console.log(row('drag: longest frame between pick-up and drop', longestFrame));
    console.log(row('drop → board painted with the card in its new column (PATCH + list fetch + render)', dropToRepaint));
    await context.close();
  } finally {
    await browser.close();
    await server.stop();
  }
}

await main();
