import { create } from 'zustand';
import { persist, type PersistStorage, type StorageValue } from 'zustand/middleware';

/** The user object of the sign-in or registration response, kept whole. */
export interface UserRecord {
  id: string | number;
  name: string;
  email: string;
  companyName?: string | null;
  address?: {
    addressLine1?: string | null;
    number?: string | null;
    neighborhood?: string | null;
    city?: string | null;
    state?: string | null;
    zipCode?: string | null;
    [field: string]: unknown;
  } | null;
  [field: string]: unknown;
}

export interface SessionState {
  user: UserRecord | null;
  token: string | null;
  refreshToken: string | null;
  isAuthenticated: boolean;
}

export interface SessionStore extends SessionState {
  setUser(user: UserRecord | null, token?: string | null, refreshToken?: string | null): void;
  setTokens(token: string | null, refreshToken: string | null): void;
  logout(): void;
}

export const SESSION_STORAGE_KEY = 'auth-storage';
const SESSION_VERSION = 0;

export const SIGNED_OUT: SessionState = Object.freeze({
  user: null,
  token: null,
  refreshToken: null,
  isAuthenticated: false,
});

const isTextOrNull = (v: unknown) => v === null || typeof v === 'string';

/**
 * The stored session, or null when it cannot be trusted: missing, not JSON, another version, or
 * fields of the wrong kind. Null leaves the store signed out and the stored text untouched.
 */
export function readStoredSession(text: string | null): SessionState | null {
  if (text === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof parsed !== 'object' || parsed === null) return null;
  const { state, version } = parsed as { state?: unknown; version?: unknown };
  if (version !== SESSION_VERSION || typeof state !== 'object' || state === null) return null;
  const s = state as Record<string, unknown>;
  const user = s.user ?? null;
  const token = s.token ?? null;
  const refreshToken = s.refreshToken ?? null;
  const isAuthenticated = s.isAuthenticated;
  if (user !== null && (typeof user !== 'object' || Array.isArray(user))) return null;
  if (!isTextOrNull(token) || !isTextOrNull(refreshToken)) return null;
  // Signed in exactly when a user is held; a record saying otherwise was not written by us.
  if (typeof isAuthenticated !== 'boolean' || isAuthenticated !== (user !== null)) return null;
  return {
    user: user as UserRecord | null,
    token: token as string | null,
    refreshToken: refreshToken as string | null,
    isAuthenticated,
  };
}

// Local storage is synchronous, so the store is restored while this module is first imported,
// before anything renders.
const sessionStorageAdapter: PersistStorage<SessionState> = {
  getItem(name) {
    let text: string | null;
    try {
      text = localStorage.getItem(name);
    } catch {
      text = null; // storage blocked: start signed out
    }
    const state = readStoredSession(text);
    return state && { state, version: SESSION_VERSION };
  },
  setItem(name, value: StorageValue<SessionState>) {
    localStorage.setItem(name, JSON.stringify(value));
  },
  removeItem(name) {
    localStorage.removeItem(name);
  },
};

export const useSessionStore = create<SessionStore>()(
  persist(
    (set) => ({
      ...SIGNED_OUT,
      setUser: (user, token = null, refreshToken = null) => set({ user, token, refreshToken, isAuthenticated: user !== null }),
      setTokens: (token, refreshToken) => set({ token, refreshToken }),
      logout: () => set({ ...SIGNED_OUT }),
    }),
    {
      name: SESSION_STORAGE_KEY,
      version: SESSION_VERSION,
      storage: sessionStorageAdapter,
      partialize: ({ user, token, refreshToken, isAuthenticated }): SessionState => ({
        user,
        token,
        refreshToken,
        isAuthenticated,
      }),
    },
  ),
);

/** The session as it is now, for code outside React (the API client reads the token per request). */
export function getSession(): SessionStore {
  return useSessionStore.getState();
}

// Each refresh token is spent on use, so when another window of this origin refreshes or ends
// the session, what it stored is the only session left: adopt it.
if (typeof window !== 'undefined') {
  window.addEventListener('storage', (event) => {
    if (event.key !== SESSION_STORAGE_KEY) return;
    const stored = event.newValue === null ? SIGNED_OUT : readStoredSession(event.newValue);
    if (stored) useSessionStore.setState({ ...stored });
  });
}
