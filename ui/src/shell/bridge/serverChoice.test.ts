// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiClient } from '../api/ApiClient';
import { deferred, fakeFetch, jsonResponse, settle } from '../api/fakeFetch.test-support';
import { useSessionStore } from '../session/sessionStore';
import { hostApiBase, keepSessionFor, SESSION_SERVER_KEY } from './serverChoice';

const LOCAL = 'http://127.0.0.1:8787/api';
const OFFICE = 'https://servidor.example.com/api';
const user = { id: 1, name: 'Ana Lima', email: 'ana@example.com' };
const session = () => useSessionStore.getState();

function hostAnswering(answer: unknown) {
  const spy = vi.fn(async (command: string) => {
    if (answer instanceof Error) throw answer.message;
    if (command !== 'server_choice_get') throw `unexpected ${command}`;
    return answer;
  });
  window.__TARVO__ = { invoke: spy };
  return spy;
}

beforeEach(() => {
  session().logout();
  localStorage.clear();
});
afterEach(() => {
  delete window.__TARVO__;
});

describe('the API base in the desktop app', () => {
  it('is the office server when the host runs with one, else the build default', async () => {
    const cases = [
      { answer: { choice: 'office', officeAddress: OFFICE, active: 'office', activeApiBase: OFFICE }, base: OFFICE },
      // Saved for the next start only: this run still talks to this computer.
      { answer: { choice: 'office', officeAddress: OFFICE, active: 'local', activeApiBase: LOCAL }, base: LOCAL },
      { answer: { choice: 'local', officeAddress: null, active: 'local', activeApiBase: LOCAL }, base: LOCAL },
      // An older host without the command, or an answer out of shape.
      { answer: new Error('unknown command: server_choice_get'), base: LOCAL },
      { answer: { active: 'office', activeApiBase: 'https://evil.example/api' }, base: LOCAL },
    ];
    for (const c of cases) {
      hostAnswering(c.answer);
      await expect(hostApiBase(LOCAL)).resolves.toBe(c.base);
    }
  });

  it('is not waited for in a plain browser', () => {
    expect(hostApiBase(LOCAL)).toBeUndefined();
  });

  it('is known before the first request leaves: nothing reaches the local server first', async () => {
    const named = deferred<string>();
    const fake = fakeFetch(() => jsonResponse(200, { data: [] }));
    const client = new ApiClient({ baseUrl: LOCAL, fetch: fake.fetch, baseUrlReady: named.promise });
    const first = client.get('/os');
    await settle();
    expect(fake.calls).toEqual([]);
    named.resolve(OFFICE);
    await first;
    expect(fake.calls.map((c) => c.url)).toEqual([`${OFFICE}/os`]);
    expect(client.baseUrl).toBe(OFFICE);
  });

  it('falls back to the given base when the host never names one', async () => {
    const fake = fakeFetch(() => jsonResponse(200, {}));
    const client = new ApiClient({ baseUrl: LOCAL, fetch: fake.fetch, baseUrlReady: Promise.reject(new Error('x')) });
    await client.get('/os');
    expect(fake.calls.map((c) => c.url)).toEqual([`${LOCAL}/os`]);
  });
});

describe('the kept session after a switch of server', () => {
  it('is dropped locally, its tokens never sent to the other server', async () => {
    session().setUser(user, 'local-tok', 'local-ref');
    keepSessionFor(LOCAL);
    expect(session().isAuthenticated).toBe(true);

    hostAnswering({ choice: 'office', officeAddress: OFFICE, active: 'office', activeApiBase: OFFICE });
    const fake = fakeFetch(() => jsonResponse(200, { data: [] }));
    const client = new ApiClient({ baseUrl: LOCAL, fetch: fake.fetch, baseUrlReady: hostApiBase(LOCAL) });
    await client.get('/os');
    expect(session().isAuthenticated).toBe(false);
    expect(fake.calls[0]!.url).toBe(`${OFFICE}/os`);
    expect(fake.calls[0]!.headers.Authorization).toBeUndefined();
    expect(localStorage.getItem(SESSION_SERVER_KEY)).toBe(OFFICE);
  });

  it('stays when the server is the same, or when no server was noted yet', () => {
    session().setUser(user, 'tok', 'ref');
    keepSessionFor(LOCAL);
    keepSessionFor(LOCAL);
    expect(session().isAuthenticated).toBe(true);
  });
});
