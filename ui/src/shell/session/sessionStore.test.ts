// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SessionStore } from './sessionStore';

const KEY = 'auth-storage';
const user = { id: 7, name: 'Ana Lima', email: 'ana@example.com', companyName: 'Lima Eng.' };

/** A fresh copy of the store module, created (and so restored) against the current storage. */
async function loadStore() {
  vi.resetModules();
  return (await import('./sessionStore')).useSessionStore;
}

beforeEach(() => localStorage.clear());

describe('session restore at start-up', () => {
  it('takes a stored version-0 session as it was stored, synchronously at creation', async () => {
    localStorage.setItem(
      KEY,
      JSON.stringify({
        state: { user, token: 'acc', refreshToken: 'ref', isAuthenticated: true },
        version: 0,
      }),
    );
    const store = await loadStore();
    expect(store.getState()).toMatchObject({ user, token: 'acc', refreshToken: 'ref', isAuthenticated: true });
  });

  it.each([
    ['another version', JSON.stringify({ state: { user, token: 't', refreshToken: 'r', isAuthenticated: true }, version: 1 })],
    ['unreadable JSON', '{"state":{"user":'],
    ['plain text', 'garbage'],
    ['JSON null', 'null'],
    ['no state', JSON.stringify({ version: 0 })],
    ['a token of the wrong kind', JSON.stringify({ state: { user, token: 5, refreshToken: null, isAuthenticated: true }, version: 0 })],
    [
      'signed in without a user',
      JSON.stringify({ state: { user: null, token: 't', refreshToken: null, isAuthenticated: true }, version: 0 }),
    ],
    ['isAuthenticated as text', JSON.stringify({ state: { user, token: 't', refreshToken: null, isAuthenticated: 'true' }, version: 0 })],
  ])('starts signed out with %s and leaves the stored text until the next change', async (_case, text) => {
    localStorage.setItem(KEY, text);
    const store = await loadStore();
    expect(store.getState()).toMatchObject({ user: null, token: null, refreshToken: null, isAuthenticated: false });
    expect(localStorage.getItem(KEY)).toBe(text);

    store.getState().setUser(user, 'acc', 'ref');
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({
      state: { user, token: 'acc', refreshToken: 'ref', isAuthenticated: true },
      version: 0,
    });
  });

  it('starts signed out and writes nothing when nothing is stored', async () => {
    const store = await loadStore();
    expect(store.getState().isAuthenticated).toBe(false);
    expect(localStorage.getItem(KEY)).toBeNull();
  });
});

describe('session operations', () => {
  it('writes exactly the stored form after every change', async () => {
    const store = await loadStore();
    const stored = () => localStorage.getItem(KEY);

    store.getState().setUser(user, 'acc', 'ref');
    expect(stored()).toBe(
      JSON.stringify({
        state: { user, token: 'acc', refreshToken: 'ref', isAuthenticated: true },
        version: 0,
      }),
    );

    store.getState().setTokens('acc2', 'ref');
    expect(JSON.parse(stored()!).state).toEqual({ user, token: 'acc2', refreshToken: 'ref', isAuthenticated: true });

    store.getState().logout();
    expect(stored()).toBe('{"state":{"user":null,"token":null,"refreshToken":null,"isAuthenticated":false},"version":0}');
  });

  type SetUserArgs = Parameters<SessionStore['setUser']>;
  it.each<[string, SetUserArgs, object]>([
    ['without tokens', [user], { user, token: null, refreshToken: null, isAuthenticated: true }],
    ['without a refresh token', [user, 'acc'], { user, token: 'acc', refreshToken: null, isAuthenticated: true }],
    ['with a null user', [null, 'acc', 'ref'], { user: null, token: 'acc', refreshToken: 'ref', isAuthenticated: false }],
  ])('setUser %s', async (_case, args, expected) => {
    const store = await loadStore();
    store.getState().setUser(...args);
    expect(store.getState()).toMatchObject(expected);
  });

  it('setTokens replaces both tokens and nothing else', async () => {
    const store = await loadStore();
    store.getState().setUser(user, 'acc', 'ref');
    store.getState().setTokens('new', null);
    expect(store.getState()).toMatchObject({ user, token: 'new', refreshToken: null, isAuthenticated: true });
  });
});
