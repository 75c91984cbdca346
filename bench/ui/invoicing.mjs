// The invoicing page of a busy engineer in Chromium against the real server: 10,000 orders of
// which 5,000 completed over the last twelve months (about 417 a month), written straight into
// the server's SQLite database. Measures, in the page itself (from the event's own timestamp to
// the first frame after the DOM shows the result): opening the page from the menu, a month
// change, a mark until the row is struck through, and one search keystroke; plus the page loaded
// from scratch. Usage: node bench/ui/invoicing.mjs (ORDERS=10000 RUNS=5; TARVO_SERVER_BIN and
// TARVO_UI_DIST as for the end-to-end suites).
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium } from '../../e2e/lib/browser.mjs';
import { callApi, startTarvoServer } from '../../e2e/lib/server.mjs';

const ORDERS = Number(process.env.ORDERS ?? 10000);
const RUNS = Number(process.env.RUNS ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const STATUSES = ['Recebida', 'Em Andamento', 'Pausada', 'Assinatura Pendente', 'Cancelada'];

/** "yyyy-MM" of the month `back` months before the current local one. */
function monthBack(back) {
  const now = new Date();
  const d = new Date(now.getFullYear(), now.getMonth() - back, 1);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`;
}

async function seed(server) {
  const registered = await callApi(server, 'POST', '/auth/register', {
    body: {
      name: 'Bench Faturamento',
      email: `bench.invoicing.${process.pid}@example.com`,
      password: 'senha-forte-1',
      professionId: 2,
      address: { zipCode: '50030-230', street: 'Rua', number: '1', neighborhood: 'B', city: 'Recife', state: 'PE' },
    },
  });
  assert.equal(registered.status, 201, JSON.stringify(registered.body));
  const { user, session } = registered.body.data;
  const q = (s) => `'${String(s).replace(/'/g, "''")}'`;
  const statements = ['BEGIN;'];
  for (let start = 0; start < ORDERS; start += 500) {
    const rows = [];
    for (let i = start; i < Math.min(ORDERS, start + 500); i++) {
      // Every other order completed, its finish day in one of the last twelve months.
      const completed = i % 2 === 0;
      const month = monthBack((i >> 1) % 12);
      const day = String(1 + (i % 28)).padStart(2, '0');
      const status = completed ? 'Concluída' : STATUSES[i % STATUSES.length];
      rows.push(
        `(${user.id}, ${q(`OS-${String(100000 + i)}`)}, ${q(String(i))}, ${q(month)}, ${q(status)}, ${q(`Cliente ${i} da Silva Pereira`)}, ` +
          `1, ${q(`Rua das Flores ${i}`)}, ${q(String(i % 900))}, 'Boa Viagem', 'Recife', 'PE', ${q(`5${String(i % 10000).padStart(4, '0')}-230`)}, ` +
          `1, ${q(`819${String(10000000 + i).slice(-8)}`)}, ${q(`${month}-${day}`)}, ${completed ? q(`${month}-${day}`) : 'NULL'}, ` +
          `${100000 + (i % 500) * 100 + 50}, 8000, NULL, ${completed && Math.floor(i / 24) % 3 === 0 ? 1 : 0}, 0, 0)`,
      );
    }
    statements.push(
      'INSERT INTO service_orders (user_id, identifier_number, number, reference_month, status, customer, has_address, address_line1, ' +
        'address_number, neighborhood, city, state, zip_code, has_contact, contact_phone, receive_date, finish_date, value_cents, ' +
        `offset_value_cents, total_value_cents, is_invoiced, created_at, updated_at) VALUES\n${rows.join(',\n')};`,
    );
  }
  statements.push('COMMIT;');
  // Too long for a command line: the SQL goes through a file.
  const dir = await mkdtemp(join(tmpdir(), 'tarvo-bench-'));
  try {
    await writeFile(join(dir, 'fill.sql'), statements.join('\n'));
    await server.sqlite(`.read ${join(dir, 'fill.sql')}`);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
  return JSON.stringify({ state: { user, token: session.token, refreshToken: session.refreshToken ?? null, isAuthenticated: true }, version: 0 });
}

/**
 * Milliseconds from the timestamp of the next `eventType` event (captured on the window) to the
 * first animation frame at which the DOM satisfies `predicate` (source of a function run in the
 * page), so within a frame (about 16 ms). `act` performs the action from the test side.
 */
async function timed(page, eventType, predicate, act) {
  await page.evaluate(
    ([type, source]) => {
      const check = new Function(`return (${source})();`);
      window.__bench = { start: null, done: null };
      const state = window.__bench;
      window.addEventListener(type, (e) => (state.start ??= e.timeStamp), { capture: true, once: true });
      // Checked on every frame after the event: the first frame that shows the result ends it.
      const frame = () => {
        if (state.start !== null && check()) state.done = performance.now();
        else requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    },
    [eventType, predicate.toString()],
  );
  await act();
  try {
    await page.waitForFunction(() => window.__bench.done !== null, null, { timeout: 60000 });
  } catch (error) {
    console.error('bench state', await page.evaluate(() => JSON.stringify(window.__bench)), page.url());
    throw error;
  }
  return page.evaluate(() => window.__bench.done - window.__bench.start);
}

const tableOf = (month) => `table[data-month="${month}"]`;

async function main() {
  const server = await startTarvoServer();
  const browser = await launchChromium();
  try {
    const seeding = Date.now();
    const stored = await seed(server);
    console.error(`seeded ${ORDERS} orders in ${Date.now() - seeding} ms`);
    const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
    const origin = new URL(server.url).origin;
    await context.route((url) => url.origin !== origin, (route) => route.abort());
    const page = await context.newPage();
    await page.goto(`${server.url}/login`);
    await page.evaluate((text) => localStorage.setItem('auth-storage', text), stored);

    const current = monthBack(0);
    const results = { load: [], open: [], month: [], mark: [], key: [], dom: [], heap: [] };
    for (let run = 0; run < RUNS; run++) {
      // From scratch: navigation start to the first frame with the month's rows.
      await page.goto(`${server.url}/invoicing`);
      await page.locator(`${tableOf(current)} tbody tr[data-os-id]`).first().waitFor({ timeout: 60000 });
      results.load.push(await page.evaluate(() => performance.now()));

      // Opening the page from the menu, the app already loaded.
      await page.getByRole('link', { name: 'Dashboard' }).first().click();
      await page.waitForURL(/\/dashboard/);
      results.open.push(
        await timed(page, 'click', `() => !!document.querySelector('${tableOf(current)} tbody tr[data-os-id]')`, () =>
          page.getByRole('link', { name: 'Faturamento' }).first().click(),
        ),
      );
      results.dom.push(await page.evaluate(() => document.getElementsByTagName('*').length));

      // A month not asked for before in this page's life: a request, and the table drawn.
      const other = monthBack(1 + (run % 11));
      results.month.push(
        await timed(page, 'change', `() => !!document.querySelector('${tableOf(other)} tbody tr[data-os-id]')`, () =>
          page.getByRole('combobox', { name: 'Mês de referência' }).selectOption(other),
        ),
      );

      // A mark: until the row is struck through.
      const row = page.locator(`${tableOf(other)} tbody tr[data-invoiced="false"]`).first();
      const id = await row.getAttribute('data-os-id');
      results.mark.push(
        await timed(page, 'click', `() => document.querySelector('tr[data-os-id="${id}"]')?.classList.contains('line-through')`, () =>
          row.getByRole('button', { name: 'Não' }).click(),
        ),
      );
      await page.locator('[data-sonner-toast]').getByText('OS marcada para faturamento').first().waitFor();

      // One keystroke in the search: until every drawn row holds the text typed so far.
      const search = page.getByPlaceholder('Buscar...');
      await search.fill('');
      await search.type('1');
      const matches = `() => {
        const needle = document.querySelector('input[placeholder="Buscar..."]').value.toLowerCase();
        const rows = [...document.querySelectorAll('${tableOf(other)} tbody tr[data-os-id]')];
        return rows.length > 0 && rows.every((r) => r.textContent.toLowerCase().includes(needle));
      }`;
      results.key.push(await timed(page, 'keydown', matches, () => page.keyboard.press('2')));
      results.heap.push(await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0));
    }

    const row = (what, values, aim) =>
      `| ${what} | ${median(values).toFixed(0)} ms | ${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)} ms | ${aim} |`;
    console.log(`Invoicing page, ${ORDERS} service orders (${ORDERS / 2} completed, about ${Math.round(ORDERS / 24)} a month), ${RUNS} runs, 1600×900, headless Chromium (${await browser.version()})`);
    console.log('');
    console.log('| Measure | Median | Range | Aim |');
    console.log('|---|---|---|---|');
    console.log(row('page loaded from scratch: navigation start → month’s rows drawn', results.load, '—'));
    console.log(row('page opened from the menu → month’s rows drawn', results.open, '≤ 400 ms'));
    console.log(row('month change → the other month’s rows drawn (request included)', results.month, '≤ 250 ms'));
    console.log(row('press on "Não" → row struck through', results.mark, '≤ 100 ms'));
    console.log(row('one search keystroke → rows narrowed', results.key, '≤ 50 ms'));
    console.log('');
    console.log(`DOM elements with the page open: ${median(results.dom)}; JS heap after the runs: ${(median(results.heap) / 1048576).toFixed(1)} MB`);
    await context.close();
  } finally {
    await browser.close();
    await server.stop();
  }
}

await main();
