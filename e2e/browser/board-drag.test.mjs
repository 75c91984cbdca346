// Dragging on the status board of a 1280×800 laptop in Chromium against the real API server:
// the columns out of view show as drop targets at the board's edge while a card is dragged, and a
// drag cancelled with Escape opens nothing, with the pointer and with the keyboard.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../lib/browser.mjs';
import { callApi, startTarvoServer } from '../lib/server.mjs';
import { apiAccount, openSignedInPage } from '../lib/session.mjs';
import { seedShowcase } from '../lib/showcase.mjs';

const VIEWPORT = { width: 1280, height: 800 };

let browser;
let server;

before(async () => {
  [browser, server] = await Promise.all([launchChromium(), startTarvoServer()]);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe('dragging on the board of a laptop', () => {
  let account;
  let orders;
  let context;
  let page;
  let pageErrors;

  beforeEach(async () => {
    account = await apiAccount(server, 'Rita Arrasta', { tag: 'drag' });
    ({ orders } = await seedShowcase(server, account));
    ({ context, page, pageErrors } = await openSignedInPage(browser, server, account, { viewport: VIEWPORT }));
    await page.evaluate(() => localStorage.setItem('tarvo-os-view-mode', 'kanban'));
    await page.goto(`${server.url}/service-orders`);
    await page.getByTestId('status-board').locator('[data-os-id]').first().waitFor();
  });
  afterEach(async () => {
    await context?.close();
    assert.deepEqual(pageErrors, [], 'the page threw');
  });

  const cardOf = (status) => page.getByTestId('status-board').locator(`[data-status="${status}"] [data-os-id]`).first();
  const statusOf = async (id) => (await callApi(server, 'GET', `/os/${id}`, { token: account.token })).body.data.status;

  /** Presses on the card and moves the pointer 20 px: the drag is under way. */
  async function pickUp(card) {
    const box = await card.boundingBox();
    await page.mouse.move(box.x + 40, box.y + 20);
    await page.mouse.down();
    await page.mouse.move(box.x + 60, box.y + 20, { steps: 5 });
    return box;
  }

  test('out-of-view columns the card may go to show at the edge with name and count; dropping on one moves it there', async () => {
    const board = page.getByTestId('status-board');
    const [scrollWidth, clientWidth] = await board.evaluate((el) => [el.scrollWidth, el.clientWidth]);
    assert.ok(scrollWidth > clientWidth, 'some columns are out of view at this size');
    assert.equal(await page.locator('[data-edge-target]').count(), 0, 'no edge target before a drag');

    // A "Vencida" card may go only to "Assinatura Pendente" and "Concluída": only allowed columns show.
    await pickUp(cardOf('Vencida'));
    const right = page.getByTestId('edge-targets-right');
    await right.waitFor();
    const shown = await right.locator('[data-edge-target]').evaluateAll((els) => els.map((e) => e.dataset.edgeTarget));
    assert.ok(shown.includes('Concluída'), `edge targets: ${shown}`);
    assert.ok(shown.every((s) => ['Assinatura Pendente', 'Concluída'].includes(s)), `only allowed columns: ${shown}`);
    await page.keyboard.press('Escape');
    await page.mouse.up();
    await page.locator('[data-edge-target]').first().waitFor({ state: 'detached' });

    // A "Pausada" card: "Concluídas" and "Canceladas" at the right edge, each with its count.
    const card = cardOf('Pausada');
    const id = Number(await card.getAttribute('data-os-id'));
    await pickUp(card);
    const done = page.locator('[data-edge-target="Concluída"]');
    await done.waitFor();
    assert.match(await done.innerText(), /Concluídas/);
    const doneCount = orders.filter((o) => o.status === 'Concluída').length;
    assert.match(await done.innerText(), new RegExp(`\\b${doneCount}\\b`));
    await page.locator('[data-edge-target="Cancelada"]').waitFor();
    const target = await done.boundingBox();
    assert.ok(target.x + target.width <= VIEWPORT.width, 'the target is on screen');
    await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2, { steps: 8 });
    await page.mouse.up();
    await page.getByTestId('status-board').locator(`[data-status="Concluída"] [data-os-id="${id}"]`).waitFor({ state: 'attached' });
    assert.equal(await statusOf(id), 'Concluída');
    assert.equal(await page.locator('[data-edge-target]').count(), 0, 'the targets go with the drag');
  });

  test('a drag cancelled with Escape opens nothing, by pointer or keyboard; a click afterwards opens the card', async () => {
    const card = cardOf('Recebida');
    const id = Number(await card.getAttribute('data-os-id'));
    // Every column has cards here, so the drop hints are the columns' marks (and "Solte aqui" in empty ones).
    const marked = page.getByTestId('status-board').locator('[data-status][data-mark^="allowed"]');
    await pickUp(card);
    await marked.first().waitFor();
    await page.keyboard.press('Escape');
    await marked.first().waitFor({ state: 'detached' });
    // Released well after the cancel, on the card itself, as a hesitating hand does.
    await page.waitForTimeout(300);
    await page.mouse.up();

    await card.focus();
    await page.keyboard.press('Space');
    await marked.first().waitFor();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Escape');
    await marked.first().waitFor({ state: 'detached' });

    // Whatever the cancels could have opened has had a round trip of the page to show up.
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0))));
    assert.equal(await page.getByRole('dialog').count(), 0, 'nothing opened after the cancelled drags');
    assert.equal(await statusOf(id), 'Recebida');

    await card.click();
    await page.getByRole('dialog').waitFor();
  });
});
