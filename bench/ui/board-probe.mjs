// Where opening the status board spends its time, for finding what to make faster (not a figure
// for the README): RUNS navigations to "/service-orders" with 2,000 orders, each printed as a
// timeline (resource start and end, paint entries, the board's marks, in ms from navigation start)
// and the page's CPU profile summed by function and by script (sampled every 0.2 ms).
// Usage: node bench/ui/board-probe.mjs (RUNS=4; TARVO_SERVER_BIN and TARVO_UI_DIST as for board.mjs;
// an unminified build, `vite build --minify false`, gives readable function names).
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium } from '../../e2e/lib/browser.mjs';
import { startTarvoServer } from '../../e2e/lib/server.mjs';
import { defaultUiDist } from '../../e2e/lib/static-server.mjs';
import { seedOrders } from '../lib/orders.mjs';
const uiDist = mkdtempSync(join(tmpdir(), 'probe-'));
cpSync(defaultUiDist, uiDist, { recursive: true });
const server = await startTarvoServer({ uiDist });
const browser = await launchChromium(['--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1']);
const stored = await seedOrders(server, 2000);
const context = await browser.newContext({ viewport: { width: 2560, height: 1300 } });
const page = await context.newPage();
await page.goto(`${server.url}/login`);
await page.evaluate((text) => localStorage.setItem('auth-storage', text), stored);
const cdp = await context.newCDPSession(page);
await cdp.send('Profiler.enable');
await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
for (let run = 0; run < Number(process.env.RUNS ?? 4); run++) {
  await cdp.send('Profiler.start');
  await page.goto(`${server.url}/service-orders`);
  await page.waitForFunction(
    () => {
      const parsed = performance.getEntriesByName('tarvo:os-list-parsed').at(-1);
      return parsed && performance.getEntriesByName('tarvo:os-board-painted').some((e) => e.startTime >= parsed.startTime);
    },
    null,
    { timeout: 60000 },
  );
  const { profile } = await cdp.send('Profiler.stop');
  {
    const self = new Map();
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    const dt = profile.timeDeltas;
    profile.samples.forEach((id, i) => {
      const n = byId.get(id);
      const f = n.callFrame;
      const key = `${f.functionName || '(anon)'} ${f.url.replace(/.*\//, '')}:${f.lineNumber}`;
      self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
    });
    const byFile = new Map();
    for (const [k, v] of self) {
      const f = k.split(' ')[1].split(':')[0] || k;
      byFile.set(f, (byFile.get(f) ?? 0) + v);
    }
    console.log(
      'top self:',
      [...self]
        .sort((a, b) => b[1] - a[1])
        .slice(0, 25)
        .map(([k, v]) => `${v.toFixed(0)} ${k}`)
        .join('\n'),
    );
    console.log(
      'by file:',
      [...byFile]
        .sort((a, b) => b[1] - a[1])
        .slice(0, 12)
        .map(([k, v]) => `${v.toFixed(0)} ${k}`)
        .join('\n'),
    );
  }
  const t = await page.evaluate(() => {
    const out = [];
    for (const r of performance.getEntriesByType('resource'))
      out.push([Math.round(r.startTime), Math.round(r.responseEnd), r.name.replace(location.origin, '')]);
    const nav = performance.getEntriesByType('navigation')[0];
    out.push(
      [0, Math.round(nav.responseEnd), 'document'],
      [Math.round(nav.domContentLoadedEventEnd), Math.round(nav.loadEventEnd), 'DCL..load'],
    );
    for (const p of performance.getEntriesByType('paint')) out.push([Math.round(p.startTime), 0, p.name]);
    for (const m of performance.getEntriesByType('mark')) out.push([Math.round(m.startTime), 0, m.name]);
    return out.sort((a, b) => a[0] - b[0]);
  });
  console.log(`--- run ${run} load ${loadavg()[0].toFixed(1)}`);
  for (const [s, e, n] of t) console.log(String(s).padStart(6), String(e).padStart(6), n);
}
await browser.close();
await server.stop();
rmSync(uiDist, { recursive: true, force: true });
