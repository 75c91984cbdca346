// The status board inside the desktop host (WebKitGTK, the engine users run) against the real
// server: the time from the list's arrival (before parsing) and from its parsing to the painted board, the longest frame while a card
// is dragged by pointer and the time from its drop to the repainted board (the UI's Performance
// API marks), and the memory (PSS) of the host and its web processes once the board is shown.
// Measured as shipped and, for comparison, with the script engine's compiling tiers off and with
// accelerated compositing on. Usage: node bench/host/board.mjs  (ORDERS=2000 RUNS=7; CONFIGS=0,2
// for some of them, in that order; FRAMES=1 prints each drag's frame times; TARVO_SERVER_BIN and
// TARVO_HOST_BIN as for the end-to-end suites; port 8787 must be free).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { Desktop, waitFor } from '../../e2e/lib/desktop-session.mjs';
import { startTarvoServer } from '../../e2e/lib/server.mjs';
import { seedOrders } from '../lib/orders.mjs';

const ORDERS = Number(process.env.ORDERS ?? 2000);
const RUNS = Number(process.env.RUNS ?? 7);
const ALL_CONFIGS = [
  { name: 'as shipped', env: {} },
  {
    name: 'optimising tiers off (JSC_useDFGJIT=0)',
    env: { JSC_useDFGJIT: '0' },
  },
  { name: 'JIT off (JSC_useJIT=0)', env: { JSC_useJIT: '0' } },
  { name: 'as shipped, accelerated compositing on', env: { TARVO_COMPOSITING: '1' } },
];
const CONFIGS = process.env.CONFIGS ? process.env.CONFIGS.split(',').map((i) => ALL_CONFIGS[Number(i)]) : ALL_CONFIGS;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};

function descendants(pid) {
  let children = [];
  try {
    children = execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean)
      .map(Number);
  } catch {
    // pgrep answers 1 when there is none
  }
  return children.flatMap((c) => [c, ...descendants(c)]);
}

/** PSS in MB of the processes the WebDriver service started: the host and its web processes. */
function pssMb(desktop) {
  let kb = 0;
  for (const pid of descendants(desktop.driver.pid)) {
    try {
      kb += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
    } catch {
      // ended meanwhile
    }
  }
  return kb / 1024;
}

/**
 * Milliseconds from the list's arrival (the response end of GET /api/os, before any parsing) and
 * from its parsing to the first "board painted" mark after the parsing, with the total of the
 * columns' counts (every column shows its count, whatever cards it mounts).
 */
const renderTime = (client) =>
  client.executeScript(
    `const m = performance.getEntriesByType('mark');
     const parsed = m.filter((e) => e.name === 'tarvo:os-list-parsed').at(-1);
     const p = parsed && m.find((e) => e.name === 'tarvo:os-board-painted' && e.startTime >= parsed.startTime);
     const list = performance.getEntriesByType('resource').filter((r) => /\\/api\\/os(\\?|$)/.test(r.name)).at(-1);
     const counts = [...document.querySelectorAll('[data-testid="column-count"]')].map((e) => Number(e.textContent));
     return p && list ? { ms: p.startTime - list.responseEnd, parsedMs: p.startTime - parsed.startTime, total: counts.reduce((s, n) => s + n, 0) } : null;`,
    [],
  );

async function measure(config, stored) {
  const desktop = await Desktop.start({ env: config.env });
  let client;
  try {
    client = await desktop.launch();
    await client.executeScript('localStorage.setItem("auth-storage", arguments[0])', [stored]);
    const render = [];
    const parsed = [];
    const memory = [];
    for (let run = 0; run < RUNS; run++) {
      await client.navigateTo('app://localhost/service-orders');
      // Only a painted board holding the whole list counts (the first paint shows the spinner).
      const result = await waitFor(
        async () => {
          const r = await renderTime(client);
          return r && r.total === ORDERS ? r : null;
        },
        60000,
        'the painted board',
      );
      render.push(result.ms);
      parsed.push(result.parsedMs);
      // Memory after the first load only: the web process grows over reloads of the whole page,
      // which the app itself never does.
      if (run === 0) {
        await new Promise((r) => setTimeout(r, 1500)); // let the page settle
        memory.push(pssMb(desktop));
      }
    }
    // Drag and drop by pointer: a card of the first column onto the third, while a frame loop
    // records every frame; the longest frame shows how smoothly the card follows the pointer.
    const longestFrame = [];
    const dropToPainted = [];
    for (let run = 0; run < RUNS; run++) {
      const card = await client.findElement('css selector', '[data-status="Recebida"] [data-os-id]');
      const id = await client.getElementAttribute(Object.values(card)[0], 'data-os-id');
      const column = await client.findElement('css selector', '[data-status="Pausada"]');
      const pausedBefore = await client.executeScript(
        'return Number(document.querySelector(\'[data-status="Pausada"] [data-testid="column-count"]\').textContent)',
        [],
      );
      const before = await client.executeScript(
        `window.__frames = []; window.__recording = true;
         const loop = (t) => { window.__frames.push(t); if (window.__recording) requestAnimationFrame(loop); };
         requestAnimationFrame(loop);
         return performance.now();`,
        [],
      );
      // WebKit's driver takes no element as a pointer origin: viewport coordinates instead.
      const centre = async (el, dy = 0) => {
        const r = await client.executeScript(
          'const r = arguments[0].getBoundingClientRect(); return [r.left + r.width / 2, r.top + Math.min(r.height / 2, 20)];',
          [el],
        );
        return { x: Math.round(r[0]), y: Math.round(r[1] + dy) };
      };
      const from = await centre(card);
      const to = await centre(column, 200);
      // A pointer-down that lands while the list is still being refreshed may not start a drag:
      // the drag is tried again (at most three times) when no drag began.
      for (let attempt = 1; ; attempt++) {
        await client.performActions([
          {
            type: 'pointer',
            id: 'mouse',
            parameters: { pointerType: 'mouse' },
            actions: [
              { type: 'pointerMove', origin: 'viewport', ...from, duration: 0 },
              { type: 'pointerDown', button: 0 },
              {
                type: 'pointerMove',
                origin: 'viewport',
                x: from.x + 8,
                y: from.y + 2,
                duration: 50,
              },
              ...Array.from({ length: 10 }, (_, i) => ({
                type: 'pointerMove',
                origin: 'viewport',
                x: Math.round(from.x + ((to.x - from.x) * (i + 1)) / 10),
                y: Math.round(from.y + ((to.y - from.y) * (i + 1)) / 10),
                duration: 60,
              })),
              // A hand rests on the target before letting go.
              { type: 'pointerMove', origin: 'viewport', ...to, duration: 300 },
              { type: 'pointerUp', button: 0 },
            ],
          },
        ]);
        await client.releaseActions();
        const began = await waitFor(
          () =>
            client.executeScript(`return performance.getEntriesByName('tarvo:os-drag-start').some((e) => e.startTime >= arguments[0])`, [
              before,
            ]),
          5000,
          'the drag to begin',
        ).catch(() => false);
        if (began) break;
        if (attempt === 3) throw new Error('no drag began after three tries');
      }
      const result = await waitFor(
        () =>
          client.executeScript(
            `const [id, before, pausedBefore] = arguments;
             // The card may land beyond the cards its new column has put on the page: the move
             // shows in the column's count and in the card leaving its old column.
             const count = Number(document.querySelector('[data-status="Pausada"] [data-testid="column-count"]')?.textContent);
             if (count !== pausedBefore + 1 || document.querySelector('[data-status="Recebida"] [data-os-id="' + id + '"]')) return null;
             const m = performance.getEntriesByType('mark').filter((e) => e.startTime >= before);
             const start = m.find((e) => e.name === 'tarvo:os-drag-start');
             const drop = m.find((e) => e.name === 'tarvo:os-drop');
             // The first paint after the drop that the moved card is in (it moves at once).
             const painted = drop && m.find((e) => e.name === 'tarvo:os-board-painted' && e.startTime > drop.startTime);
             if (!start || !painted) return null;
             window.__recording = false;
             const during = window.__frames.filter((t) => t >= start.startTime && t <= drop.startTime + 20);
             const gaps = during.slice(1).map((t, i) => t - during[i]);
             return { longest: Math.max(0, ...gaps), dropToPainted: painted.startTime - drop.startTime, startAt: Math.round(start.startTime), frames: during.map((t) => Math.round(t)).join(' ') };`,
            [id, before, pausedBefore],
          ),
        60000,
        'the dropped card in its new column',
      ).catch(async (error) => {
        const marks = await client.executeScript(
          `return performance.getEntriesByType('mark').filter((e) => e.startTime >= arguments[0]).map((e) => e.name + '@' + Math.round(e.startTime));`,
          [before],
        );
        const where = await client.executeScript(
          `const c = document.querySelector('[data-os-id="' + arguments[0] + '"]'); return c ? c.closest('[data-status]')?.getAttribute('data-status') ?? 'no column' : 'not on the page';`,
          [id],
        );
        throw new Error(`${error.message}; the card is in: ${where}; marks since the drag began: ${marks.join(', ') || 'none'}`);
      });
      if (process.env.FRAMES) console.error(`frames from the drag start at ${result.startAt}: ${result.frames}`);
      longestFrame.push(result.longest);
      dropToPainted.push(result.dropToPainted);
    }
    return { render, parsed, memory, longestFrame, dropToPainted };
  } finally {
    await client?.deleteSession().catch(() => {});
    await desktop.stop();
  }
}

async function main() {
  const server = await startTarvoServer({
    args: ['--listen', '127.0.0.1:8787'],
  });
  try {
    const stored = await seedOrders(server, ORDERS);
    const rows = [];
    for (const config of CONFIGS) {
      const m = await measure(config, stored);
      assert.equal(m.render.length, RUNS);
      const list = (values) => values.map((v) => v.toFixed(0)).join(' ');
      console.error(
        `${config.name}: render ${list(m.render)} ms (from parsed ${list(m.parsed)} ms); memory ${list(m.memory)} MB; longest frame ${list(m.longestFrame)} ms; drop→painted ${list(m.dropToPainted)} ms`,
      );
      const cell = (values, unit) =>
        `${median(values).toFixed(0)} ${unit} (${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)})`;
      rows.push(
        `| ${config.name} | ${cell(m.render, 'ms')} | ${cell(m.parsed, 'ms')} | ${cell(m.longestFrame, 'ms')} | ${cell(m.dropToPainted, 'ms')} | ${m.memory[0].toFixed(0)} MB |`,
      );
    }
    console.log(`Status board inside the desktop host, ${ORDERS} service orders, ${RUNS} runs each, medians (range)`);
    console.log('');
    console.log(
      '| Configuration | list arrived (response end) → board painted | list parsed → board painted | drag: longest frame | drop → card moved and painted | PSS after the first load |',
    );
    console.log('|---|---|---|---|---|---|');
    for (const row of rows) console.log(row);
  } finally {
    await server.stop();
  }
}

await main();
