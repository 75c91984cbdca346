import { hostApiBase } from '../bridge/serverChoice';
import { config } from '../config';
import { SESSION_STORAGE_KEY, useSessionStore } from '../session/sessionStore';
import { ApiError } from './errors';

/** The result of every successful call. Services always read `data`. */
export interface AppResponse<T = unknown> {
  status: number;
  /** The body's `message`, or "". */
  message: string;
  /** The body's `data` when present and not null; otherwise the whole body (null when there was none). */
  data: T;
}

/** Scalars only; null and undefined are left out of the query string. */
export type QueryValue = string | number | boolean | null | undefined;
export type QueryParams = Readonly<Record<string, QueryValue>>;

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

/** What the client needs of the session; the app's session store satisfies it. */
export interface SessionAccess {
  getState(): {
    token: string | null;
    refreshToken: string | null;
    setTokens(token: string | null, refreshToken: string | null): void;
    logout(): void;
  };
}

export interface ApiClientOptions {
  /** The API server's base address, path ending in "/api". */
  baseUrl: string;
  /**
   * When given, the base address every request waits for and then uses instead: in the desktop
   * app the host names the server (an office server chosen by the user) before the first request.
   */
  baseUrlReady?: Promise<string> | undefined;
  /** Defaults to the app's session store. */
  session?: SessionAccess;
  /** Defaults to the global fetch, looked up at each call. */
  fetch?: typeof fetch;
  /** Whether a session is stored at all; defaults to a look at local storage. */
  hasStoredSession?: () => boolean;
}

interface Waiter {
  resolve(token: string): void;
  reject(reason: unknown): void;
  /** The session the waiting request belongs to. */
  refreshToken: string;
}

interface RequestSpec {
  method: HttpMethod;
  path: string;
  params?: QueryParams | undefined;
  body?: unknown;
}

const JSON_HEADERS = Object.freeze({ 'Content-Type': 'application/json' });

export const NO_ACCESS_TOKEN_IN_REFRESH = 'No access token in refresh response';
const STALE_REFRESH = 'Session changed during token refresh';

function storedSessionExists(): boolean {
  try {
    return localStorage.getItem(SESSION_STORAGE_KEY) !== null;
  } catch {
    // Storage that cannot be read must not keep a dead session alive.
    return true;
  }
}

export function buildQueryString(params: QueryParams | undefined): string {
  if (!params) return '';
  const pairs: string[] = [];
  for (const [name, value] of Object.entries(params)) {
    if (value === undefined || value === null) continue;
    pairs.push(`${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`);
  }
  return pairs.join('&');
}

/** A response body: JSON when it parses, else its raw text; undefined when it is empty. */
function parseBody(text: string): unknown {
  if (text === '') return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function toAppResponse<T>(status: number, body: unknown): AppResponse<T> {
  const whole = body === undefined ? null : body;
  if (!isRecord(whole)) return { status, message: '', data: whole as T };
  const message = typeof whole.message === 'string' ? whole.message : '';
  const data = whole.data !== undefined && whole.data !== null ? whole.data : whole;
  return { status, message, data: data as T };
}

function isSuccess(status: number): boolean {
  return status >= 200 && status <= 299;
}

/**
 * The one way of talking to the API server: adds the session's access token, unwraps the
 * envelope, turns failures into ApiError, renews an expired access token once for all the requests
 * waiting for it, and ends the session when that renewal fails.
 */
export class ApiClient {
  private base: string;
  private readonly ready: Promise<void> | undefined;
  private readonly session: SessionAccess;
  private readonly fetchOverride: typeof fetch | undefined;
  private readonly hasStoredSession: () => boolean;
  private refreshing = false;
  private refreshSubscribers: Waiter[] = [];
  /** Refresh tokens spent by rotation, each to the one that replaced it: the same session still. */
  private readonly rotatedTo = new Map<string, string>();

  constructor(options: ApiClientOptions) {
    this.base = options.baseUrl.replace(/\/+$/, '');
    this.ready = options.baseUrlReady?.then(
      (url) => {
        this.base = url.replace(/\/+$/, '');
      },
      () => undefined,
    );
    this.session = options.session ?? useSessionStore;
    this.fetchOverride = options.fetch;
    this.hasStoredSession = options.hasStoredSession ?? storedSessionExists;
  }

  /** The API server's base address (the host's answer once it came). */
  get baseUrl(): string {
    return this.base;
  }

  /** True while a token refresh is in flight. */
  get isRefreshing(): boolean {
    return this.refreshing;
  }

  get<T = unknown>(path: string, params?: QueryParams): Promise<AppResponse<T>> {
    return this.send<T>({ method: 'GET', path, params }, false);
  }

  post<T = unknown>(path: string, body?: unknown): Promise<AppResponse<T>> {
    return this.send<T>({ method: 'POST', path, body }, false);
  }

  put<T = unknown>(path: string, body?: unknown): Promise<AppResponse<T>> {
    return this.send<T>({ method: 'PUT', path, body }, false);
  }

  patch<T = unknown>(path: string, body?: unknown): Promise<AppResponse<T>> {
    return this.send<T>({ method: 'PATCH', path, body }, false);
  }

  delete<T = unknown>(path: string): Promise<AppResponse<T>> {
    return this.send<T>({ method: 'DELETE', path }, false);
  }

  /**
   * Ends the session after a 401 that no refresh cured. Tells the server to revoke the refresh
   * token without waiting for (or reporting) the answer. Does not navigate: the route guard sees
   * the signed-out session.
   */
  forceLogout(): void {
    if (!this.hasStoredSession()) return;
    const { refreshToken } = this.session.getState();
    if (refreshToken) {
      const sendLogout = () =>
        this.fetchFn()(this.url('/auth/logout'), {
          method: 'POST',
          headers: JSON_HEADERS,
          credentials: 'include',
          body: JSON.stringify({ refreshToken }),
        });
      try {
        (this.ready ? this.ready.then(sendLogout) : sendLogout()).catch(() => undefined);
      } catch {
        // The outcome of the logout call is never reported.
      }
    }
    this.session.getState().logout();
  }

  private fetchFn(): typeof fetch {
    return this.fetchOverride ?? globalThis.fetch.bind(globalThis);
  }

  private url(path: string, params?: QueryParams): string {
    const query = buildQueryString(params);
    if (query === '') return `${this.baseUrl}${path}`;
    return `${this.baseUrl}${path}${path.includes('?') ? '&' : '?'}${query}`;
  }

  /** One exchange: undefined body means the response had none. Fails only when no response came. */
  private async exchange(path: string, params: QueryParams | undefined, init: RequestInit): Promise<{ status: number; body: unknown }> {
    if (this.ready) await this.ready;
    try {
      const response = await this.fetchFn()(this.url(path, params), { ...init, credentials: 'include' });
      return { status: response.status, body: parseBody(await response.text()) };
    } catch {
      throw ApiError.network();
    }
  }

  private async send<T>(request: RequestSpec, sentAgain: boolean): Promise<AppResponse<T>> {
    // The session is read once the server is known: a session of another server is dropped then.
    if (this.ready) await this.ready;
    // Read at the moment of sending, so a request sent again after a refresh has the new token.
    // The refresh token names the session the request belongs to.
    const { token, refreshToken: sentFor } = this.session.getState();
    const headers: Record<string, string> = { ...JSON_HEADERS };
    if (token) headers.Authorization = `Bearer ${token}`;
    const init: RequestInit = { method: request.method, headers };
    // Members whose value is undefined are left out by JSON itself.
    if (request.body !== undefined) init.body = JSON.stringify(request.body);

    const { status, body } = await this.exchange(request.path, request.params, init);
    if (isSuccess(status)) return toAppResponse<T>(status, body);

    const failure = ApiError.fromResponse(status, body);
    if (status !== 401 || sentAgain) throw failure;

    const { refreshToken } = this.session.getState();
    // Signed out (and maybe in as someone else) while the request was out: its 401 says nothing
    // about the session of now, which it must neither refresh nor end.
    if (this.latestOf(sentFor) !== refreshToken) throw failure;
    if (!refreshToken || request.path.includes('/auth/refresh')) {
      this.forceLogout();
      throw failure;
    }
    try {
      await this.obtainAccessToken(refreshToken);
    } catch {
      // Only a refresh of the session still held may end it.
      if (this.session.getState().refreshToken === refreshToken) this.forceLogout();
      throw failure;
    }
    return this.send<T>(request, true);
  }

  /**
   * Joins the refresh in flight for this session, or starts one; resolves with the new access
   * token. A refresh still running for an earlier session is let finish first (its outcome is
   * dropped), so that one refresh at most is ever in flight.
   */
  private obtainAccessToken(refreshToken: string): Promise<string> {
    const waiting = new Promise<string>((resolve, reject) => {
      this.refreshSubscribers.push({ resolve, reject, refreshToken });
    });
    if (!this.refreshing) {
      this.refreshing = true;
      void this.refresh(refreshToken);
    }
    return waiting;
  }

  private async refresh(refreshToken: string): Promise<void> {
    let token: string | undefined;
    let failure: unknown;
    try {
      const granted = await this.requestAccessToken(refreshToken);
      token = granted.token;
      // A sign-out or another sign-in while the refresh ran: its token belongs to no current session.
      if (this.session.getState().refreshToken !== refreshToken) {
        throw new Error(STALE_REFRESH);
      }
      // A server that spends the refresh token on each use says so and hands out the next one.
      const next = granted.refreshToken ?? refreshToken;
      if (next !== refreshToken) this.noteRotation(refreshToken, next);
      this.session.getState().setTokens(token, next);
    } catch (error) {
      token = undefined;
      failure = error;
    }
    // Waiters of the session held now that met their 401 while this refresh (of an earlier
    // session) ran get a refresh of their own; waiters of any other session are dropped.
    const current = this.session.getState().refreshToken;
    const own: Waiter[] = [];
    const later: Waiter[] = [];
    for (const waiter of this.refreshSubscribers) {
      if (waiter.refreshToken === refreshToken) own.push(waiter);
      else if (waiter.refreshToken === current) later.push(waiter);
      else waiter.reject(new Error(STALE_REFRESH));
    }
    this.refreshSubscribers = later;
    if (later.length > 0 && current) void this.refresh(current);
    else this.refreshing = false;
    for (const waiter of own) {
      if (token !== undefined) waiter.resolve(token);
      else waiter.reject(failure);
    }
  }

  /** The refresh token that `refreshToken` was rotated into, through every later rotation. */
  private latestOf(refreshToken: string | null): string | null {
    let current = refreshToken;
    for (let hops = 0; current !== null && hops <= this.rotatedTo.size; hops++) {
      const next = this.rotatedTo.get(current);
      if (next === undefined) break;
      current = next;
    }
    return current;
  }

  private noteRotation(from: string, to: string): void {
    this.rotatedTo.set(from, to);
    // Only requests still out can carry an old token: a short history is enough.
    while (this.rotatedTo.size > 32) {
      const oldest = this.rotatedTo.keys().next().value;
      if (oldest === undefined) break;
      this.rotatedTo.delete(oldest);
    }
  }

  /** POST /auth/refresh past the token header and the 401 handling. */
  private async requestAccessToken(refreshToken: string): Promise<{ token: string; refreshToken: string | undefined }> {
    const { status, body } = await this.exchange('/auth/refresh', undefined, {
      method: 'POST',
      headers: JSON_HEADERS,
      body: JSON.stringify({ refreshToken }),
    });
    if (!isSuccess(status)) throw ApiError.fromResponse(status, body);
    const fromData = isRecord(body) && isRecord(body.data) ? body.data.accessToken : undefined;
    const fromBody = isRecord(body) ? body.accessToken : undefined;
    const token = [fromData, fromBody].find((t): t is string => typeof t === 'string' && t !== '');
    if (token === undefined) throw new Error(NO_ACCESS_TOKEN_IN_REFRESH);
    const data = isRecord(body) && isRecord(body.data) ? body.data : undefined;
    const next = data?.refreshTokenRotated === true ? data.refreshToken : undefined;
    return { token, refreshToken: typeof next === 'string' && next !== '' ? next : undefined };
  }
}

/** The API client of the whole UI; in the desktop app the host names its server first. */
export const apiClient = new ApiClient({ baseUrl: config.apiBaseUrl, baseUrlReady: hostApiBase(config.apiBaseUrl) });
