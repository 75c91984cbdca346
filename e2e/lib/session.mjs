// What every browser suite needs first: an account made through the API, and a Chromium page
// signed in with it whose only way out is the server under test.
import assert from 'node:assert/strict';
import { callApi } from './server.mjs';

export const PASSWORD = 'senha-forte-1';
const ADDRESS = { zipCode: '30160-011', street: 'Rua da Bahia', number: '1148', neighborhood: 'Centro', city: 'Belo Horizonte', state: 'MG' };

let accounts = 0;

/**
 * Registers a new account (its e-mail made unique with `tag`, the process and a counter; `fields`
 * adds to the registration) and answers its id, e-mail, token and the session as the UI stores it
 * under "auth-storage".
 */
export async function apiAccount(server, name, { tag = 'e2e', fields = {} } = {}) {
  accounts += 1;
  const email = `${tag}.${process.pid}.${accounts}@example.com`;
  const registered = await callApi(server, 'POST', '/auth/register', {
    body: { name, email, password: PASSWORD, professionId: 2, address: ADDRESS, ...fields },
  });
  assert.equal(registered.status, 201, JSON.stringify(registered.body));
  const { user, session, refreshToken } = registered.body.data;
  assert.ok(session?.token, 'registration answered a token');
  const stored = { state: { user, token: session.token, refreshToken: refreshToken ?? null, isAuthenticated: true }, version: 0 };
  return { id: user.id, email, token: session.token, stored: JSON.stringify(stored) };
}

/**
 * A fresh browser context signed in as `account`: requests to any other origin are aborted
 * (`prepare` may route some first, e.g. a fake CEP service), and errors the page throws are
 * collected in `pageErrors`.
 */
export async function openSignedInPage(browser, server, account, { viewport, prepare } = {}) {
  const context = await browser.newContext(viewport ? { viewport } : {});
  const origin = new URL(server.url).origin;
  await context.route((url) => url.origin !== origin, (route) => route.abort());
  if (prepare) await prepare(context);
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  await page.goto(`${server.url}/login`);
  await page.evaluate((text) => localStorage.setItem('auth-storage', text), account.stored);
  return { context, page, pageErrors };
}

/** A service order made through the API, `body` as sent; answers the record. */
export async function apiOrder(server, account, body) {
  const { status, body: answer } = await callApi(server, 'POST', '/os', { token: account.token, body });
  assert.equal(status, 201, JSON.stringify(answer));
  return answer.data;
}
