// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useSessionStore } from '../session/sessionStore';
import { ApiClient } from './ApiClient';
import { ApiError } from './errors';
import {
  deferred,
  fakeFetch,
  jsonResponse,
  settle,
  textResponse,
  type Answer,
  type RecordedCall,
  type Responder,
} from './fakeFetch.test-support';

const BASE = 'http://api.test/api';
const user = { id: 1, name: 'Ana Lima', email: 'ana@example.com' };

function clientWith(responder: Responder) {
  const fake = fakeFetch(responder);
  return { client: new ApiClient({ baseUrl: BASE, fetch: fake.fetch }), calls: fake.calls };
}

const session = () => useSessionStore.getState();
const bearer = (call: RecordedCall) => call.headers.Authorization;
const to = (path: string) => (call: RecordedCall) => call.path === `/api${path}`;

beforeEach(() => {
  session().logout();
  localStorage.clear();
});

describe('sending a request', () => {
  it('sends JSON with credentials and the access token read at the moment of sending', async () => {
    session().setUser(user, 'tok-1', 'ref');
    const { client, calls } = clientWith(() => jsonResponse(200, { data: {} }));
    await client.post('/os', { a: 1 });
    session().setTokens('tok-2', 'ref');
    await client.get('/os');

    expect(calls.map((c) => [c.method, c.url, bearer(c)])).toEqual([
      ['POST', `${BASE}/os`, 'Bearer tok-1'],
      ['GET', `${BASE}/os`, 'Bearer tok-2'],
    ]);
    for (const call of calls) {
      expect(call.headers['Content-Type']).toBe('application/json');
      expect(call.credentials).toBe('include');
    }
  });

  it('sends no Authorization header when signed out', async () => {
    const { client, calls } = clientWith(() => jsonResponse(200, {}));
    await client.get('/auth/validate-reset-token/x');
    expect(calls[0]!.headers).toEqual({ 'Content-Type': 'application/json' });
  });

  it('appends scalar query parameters URL-encoded and leaves absent ones out', async () => {
    const { client, calls } = clientWith(() => jsonResponse(200, []));
    await client.get('/os', {
      status: 'Concluída',
      search: 'a&b=c d',
      year: 2025,
      urgent: false,
      city: undefined,
      state: null,
      empty: '',
    });
    expect(calls[0]!.url).toBe(`${BASE}/os?status=Conclu%C3%ADda&search=a%26b%3Dc%20d&year=2025&urgent=false&empty=`);
    await client.get('/os', { city: undefined });
    expect(calls[1]!.url).toBe(`${BASE}/os`);
  });

  it('leaves absent fields out of the body, keeps null and empty text, and sends no body on get and delete', async () => {
    const { client, calls } = clientWith(() => jsonResponse(200, {}));
    await client.put('/settings', { companyName: undefined, defaultOsPath: '', note: null, address: { city: undefined, state: 'SP' } });
    await client.patch('/os/1', { status: 'Pausada' });
    await client.delete('/os/1');
    await client.get('/os/1');
    expect(calls.map((c) => [c.method, c.body])).toEqual([
      ['PUT', { defaultOsPath: '', note: null, address: { state: 'SP' } }],
      ['PATCH', { status: 'Pausada' }],
      ['DELETE', undefined],
      ['GET', undefined],
    ]);
  });
});

describe('response envelope', () => {
  it.each<[string, Answer, { status: number; message: string; data: unknown }]>([
    ['wrapped data and message', jsonResponse(200, { data: { id: 3 }, message: 'ok' }), { status: 200, message: 'ok', data: { id: 3 } }],
    [
      'data null: the whole body',
      jsonResponse(200, { data: null, message: 'm' }),
      { status: 200, message: 'm', data: { data: null, message: 'm' } },
    ],
    [
      'no data: the whole body with its message',
      jsonResponse(201, { id: 9, message: 'Criado' }),
      { status: 201, message: 'Criado', data: { id: 9, message: 'Criado' } },
    ],
    ['a bare list', jsonResponse(200, [1, 2]), { status: 200, message: '', data: [1, 2] }],
    ['falsy data is still data', jsonResponse(200, { data: 0 }), { status: 200, message: '', data: 0 }],
    ['a message that is not text', jsonResponse(200, { data: 'x', message: 5 }), { status: 200, message: '', data: 'x' }],
    ['no body at all', textResponse(204, ''), { status: 204, message: '', data: null }],
    ['a text body', textResponse(200, 'pong'), { status: 200, message: '', data: 'pong' }],
  ])('%s', async (_case, answer, expected) => {
    const { client } = clientWith(() => answer);
    await expect(client.get('/x')).resolves.toEqual(expected);
  });
});

describe('failed calls', () => {
  it.each<[string, Answer, Partial<ApiError>]>([
    [
      'the server message',
      jsonResponse(404, { message: 'OS não encontrada' }),
      { name: 'HTTP_404', status: 404, message: 'OS não encontrada' },
    ],
    [
      'a plain-text error page unchanged',
      textResponse(502, 'Bad Gateway'),
      { name: 'HTTP_502', message: 'Bad Gateway', body: 'Bad Gateway' },
    ],
    ['an empty object: two braces', jsonResponse(400, {}), { name: 'HTTP_400', message: '{}', body: {} }],
    [
      'an empty body: the classified text',
      textResponse(500, ''),
      { name: 'HTTP_500', message: 'Erro interno do servidor. Tente novamente mais tarde.', body: undefined },
    ],
    [
      'no response',
      'network-error',
      { name: 'NETWORK_ERROR', message: 'Não foi possível conectar ao servidor. Verifique sua conexão.', status: undefined },
    ],
  ])('reject with an ApiError: %s', async (_case, answer, expected) => {
    const { client } = clientWith(() => answer);
    const failure = await client.get('/x').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject(expected);
  });

  it('do not touch the session on statuses other than 401', async () => {
    session().setUser(user, 'tok', 'ref');
    const { client, calls } = clientWith(() => jsonResponse(403, { message: 'Proibido' }));
    await expect(client.get('/os')).rejects.toMatchObject({ status: 403 });
    expect(session()).toMatchObject({ token: 'tok', refreshToken: 'ref', isAuthenticated: true });
    expect(calls).toHaveLength(1);
  });
});

describe('token refresh', () => {
  it('three parallel 401s make one refresh; all three are sent again with the new token, in arrival order', async () => {
    session().setUser(user, 'old', 'ref');
    const firstAnswers = [deferred<Answer>(), deferred<Answer>(), deferred<Answer>()];
    const refreshAnswer = deferred<Answer>();
    const { client, calls } = clientWith((call) => {
      if (call.path === '/api/auth/refresh') return refreshAnswer.promise;
      const n = Number(call.path.split('/').pop());
      if (bearer(call) === 'Bearer old') return firstAnswers[n - 1]!.promise;
      return jsonResponse(200, { data: { n, token: bearer(call) } });
    });

    const results = [1, 2, 3].map((n) => client.get(`/items/${n}`));
    // The 401s arrive in another order than the requests left: 2, 3, 1.
    for (const n of [2, 3, 1]) {
      firstAnswers[n - 1]!.resolve(jsonResponse(401, { message: `expired ${n}` }));
      await settle();
    }
    expect(client.isRefreshing).toBe(true);
    const refreshes = calls.filter(to('/auth/refresh'));
    expect(refreshes).toHaveLength(1);
    expect(refreshes[0]!.body).toEqual({ refreshToken: 'ref' });
    expect(refreshes[0]!.headers).toEqual({ 'Content-Type': 'application/json' });

    refreshAnswer.resolve(jsonResponse(200, { data: { accessToken: 'new', refreshToken: 'ignored' } }));
    const responses = await Promise.all(results);

    expect(responses.map((r) => r.data)).toEqual([1, 2, 3].map((n) => ({ n, token: 'Bearer new' })));
    const resent = calls.slice(calls.indexOf(refreshes[0]!) + 1);
    expect(resent.map((c) => [c.path, bearer(c)])).toEqual([
      ['/api/items/2', 'Bearer new'],
      ['/api/items/3', 'Bearer new'],
      ['/api/items/1', 'Bearer new'],
    ]);
    // The refresh token of the answer is not taken.
    expect(session()).toMatchObject({ token: 'new', refreshToken: 'ref', isAuthenticated: true });
    expect(client.isRefreshing).toBe(false);
  });

  it('keeps the next refresh token when the server says the one sent is spent', async () => {
    session().setUser(user, 'old', 'ref');
    const { client, calls } = clientWith((call) => {
      if (call.path === '/api/auth/refresh')
        return jsonResponse(200, { data: { accessToken: 'new', refreshToken: 'ref2', refreshTokenRotated: true } });
      return bearer(call) === 'Bearer new' ? jsonResponse(200, { data: 'ok' }) : jsonResponse(401, {});
    });
    await expect(client.get('/os')).resolves.toMatchObject({ data: 'ok' });
    expect(calls.filter(to('/auth/refresh'))[0]!.body).toEqual({ refreshToken: 'ref' });
    expect(session()).toMatchObject({ token: 'new', refreshToken: 'ref2', isAuthenticated: true });
  });

  it('takes the access token from the body itself when it has no data', async () => {
    session().setUser(user, 'old', 'ref');
    const { client } = clientWith((call) => {
      if (call.path === '/api/auth/refresh') return jsonResponse(200, { accessToken: 'bare' });
      return bearer(call) === 'Bearer bare' ? jsonResponse(200, { data: 'ok' }) : jsonResponse(401, {});
    });
    await expect(client.get('/os')).resolves.toMatchObject({ data: 'ok' });
    expect(session().token).toBe('bare');
  });

  it.each<[string, Answer]>([
    ['answered 200 without any accessToken', jsonResponse(200, { data: { token: 'x' } })],
    ['answered 401', jsonResponse(401, { message: 'revoked' })],
    ['answered with no connection', 'network-error'],
  ])('a refresh %s ends the session once and every waiter fails with its own 401', async (_case, refreshAnswer) => {
    session().setUser(user, 'old', 'ref');
    const release = deferred<void>();
    const { client, calls } = clientWith(async (call) => {
      if (call.path === '/api/auth/refresh') {
        await release.promise;
        return refreshAnswer;
      }
      if (call.path === '/api/auth/logout') return textResponse(204, '');
      return jsonResponse(401, { message: `own ${call.path}` });
    });

    const failures = ['/a', '/b', '/c'].map((p) => client.get(p).catch((e: unknown) => e));
    await settle();
    release.resolve();
    const errors = (await Promise.all(failures)) as ApiError[];

    expect(errors.map((e) => [e.name, e.status, e.message])).toEqual([
      ['HTTP_401', 401, 'own /api/a'],
      ['HTTP_401', 401, 'own /api/b'],
      ['HTTP_401', 401, 'own /api/c'],
    ]);
    expect(calls.filter(to('/auth/refresh'))).toHaveLength(1);
    const logouts = calls.filter(to('/auth/logout'));
    expect(logouts).toHaveLength(1);
    expect(logouts[0]!.body).toEqual({ refreshToken: 'ref' });
    expect(logouts[0]!.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(session()).toMatchObject({ user: null, token: null, refreshToken: null, isAuthenticated: false });
    expect(client.isRefreshing).toBe(false);
  });

  it('a request answered 401 again after the refresh fails with that 401 and the session stays', async () => {
    session().setUser(user, 'old', 'ref');
    const { client, calls } = clientWith((call) => {
      if (call.path === '/api/auth/refresh') return jsonResponse(200, { data: { accessToken: 'new' } });
      return jsonResponse(401, { message: bearer(call) === 'Bearer new' ? 'still refused' : 'expired' });
    });
    await expect(client.get('/os')).rejects.toMatchObject({ status: 401, message: 'still refused' });
    expect(calls.map((c) => [c.path, bearer(c)])).toEqual([
      ['/api/os', 'Bearer old'],
      ['/api/auth/refresh', undefined],
      ['/api/os', 'Bearer new'],
    ]);
    expect(session()).toMatchObject({ token: 'new', refreshToken: 'ref', isAuthenticated: true });
  });

  it('a 401 without a refresh token ends the session at once, with no refresh and no logout call', async () => {
    session().setUser(user, 'old', null);
    const { client, calls } = clientWith(() => jsonResponse(401, { message: 'expired' }));
    await expect(client.get('/os')).rejects.toMatchObject({ name: 'HTTP_401', message: 'expired' });
    expect(calls.map((c) => c.path)).toEqual(['/api/os']);
    expect(session().isAuthenticated).toBe(false);
  });

  it('a 401 on the refresh path itself is not refreshed', async () => {
    session().setUser(user, 'old', 'ref');
    const { client, calls } = clientWith(() => jsonResponse(401, {}));
    await expect(client.post('/auth/refresh', { refreshToken: 'ref' })).rejects.toMatchObject({ status: 401 });
    expect(calls.map((c) => c.path)).toEqual(['/api/auth/refresh', '/api/auth/logout']);
    expect(session().isAuthenticated).toBe(false);
  });

  it('a 401 after a finished refresh starts a new one', async () => {
    session().setUser(user, 't0', 'ref');
    let issued = 0;
    const { client, calls } = clientWith((call) => {
      if (call.path === '/api/auth/refresh') return jsonResponse(200, { data: { accessToken: `t${++issued}` } });
      // Each access token is good for exactly one call.
      const used = calls.filter((c) => c !== call && bearer(c) === bearer(call) && c.path !== '/api/auth/refresh');
      return used.length === 0 && bearer(call) !== 'Bearer t0' ? jsonResponse(200, { data: 'ok' }) : jsonResponse(401, {});
    });
    await client.get('/a');
    await client.get('/b');
    expect(calls.filter(to('/auth/refresh'))).toHaveLength(2);
    expect(session().token).toBe('t2');
  });

  it('does not bring back tokens when the session was signed out while the refresh ran', async () => {
    session().setUser(user, 'old', 'ref');
    const refreshAnswer = deferred<Answer>();
    const { client } = clientWith((call) =>
      call.path === '/api/auth/refresh' ? refreshAnswer.promise : jsonResponse(401, { message: 'expired' }),
    );
    const pending = client.get('/os').catch((e: unknown) => e);
    await settle();
    session().logout(); // "Sair" while waiting
    refreshAnswer.resolve(jsonResponse(200, { data: { accessToken: 'new' } }));
    await expect(pending).resolves.toMatchObject({ status: 401, message: 'expired' });
    expect(session()).toMatchObject({ token: null, refreshToken: null, isAuthenticated: false });
  });
});

describe('token refresh across a change of session', () => {
  it.each<[string, Answer]>([
    ['fails (the old refresh token was revoked by "Sair")', jsonResponse(401, { message: 'revoked' })],
    ['succeeds', jsonResponse(200, { data: { accessToken: 'late-for-ana' } })],
  ])('a refresh of an earlier session that %s leaves the new session alone', async (_case, lateAnswer) => {
    const bia = { id: 2, name: 'Bia', email: 'bia@example.com' };
    session().setUser(user, 'ana-old', 'ana-ref');
    localStorage.setItem('auth-storage', '{}'); // a stored session, so a sign-out would happen
    const anaRefresh = deferred<Answer>();
    const { client, calls } = clientWith((call) => {
      if (call.path === '/api/auth/refresh') {
        const { refreshToken } = call.body as { refreshToken: string };
        return refreshToken === 'ana-ref' ? anaRefresh.promise : jsonResponse(200, { data: { accessToken: 'bia-new' } });
      }
      if (call.path === '/api/auth/logout') return textResponse(204, '');
      return bearer(call) === 'Bearer bia-new' ? jsonResponse(200, { data: 'bia ok' }) : jsonResponse(401, { message: 'expired' });
    });

    const anaRequest = client.get('/os').catch((e: unknown) => e);
    await settle();
    expect(calls.filter(to('/auth/refresh'))).toHaveLength(1);
    // "Sair", then Bia signs in while Ana's refresh is still held; Bia's first call meets a 401.
    session().logout();
    session().setUser(bia, 'bia-old', 'bia-ref');
    const biaRequest = client.get('/dashboard');
    await settle();
    expect(client.isRefreshing).toBe(true);

    anaRefresh.resolve(lateAnswer);
    await expect(anaRequest).resolves.toMatchObject({ status: 401 });
    await expect(biaRequest).resolves.toMatchObject({ data: 'bia ok' });

    expect(calls.filter(to('/auth/refresh')).map((c) => c.body)).toEqual([{ refreshToken: 'ana-ref' }, { refreshToken: 'bia-ref' }]);
    expect(calls.filter(to('/auth/logout'))).toEqual([]);
    expect(session()).toMatchObject({ user: bia, token: 'bia-new', refreshToken: 'bia-ref', isAuthenticated: true });
    expect(client.isRefreshing).toBe(false);
  });

  it('a 401 answered to a request of an earlier session neither refreshes nor ends the new one', async () => {
    session().setUser(user, 'ana-old', 'ana-ref');
    localStorage.setItem('auth-storage', '{}');
    const answer = deferred<Answer>();
    const { client, calls } = clientWith(() => answer.promise);
    const anaRequest = client.get('/os').catch((e: unknown) => e);
    await settle();
    session().logout();
    session().setUser({ id: 2, name: 'Bia', email: 'bia@example.com' }, 'bia-tok', 'bia-ref');
    answer.resolve(jsonResponse(401, { message: 'expired' }));
    await expect(anaRequest).resolves.toMatchObject({ status: 401 });
    expect(calls.map((c) => c.path)).toEqual(['/api/os']);
    expect(session()).toMatchObject({ token: 'bia-tok', refreshToken: 'bia-ref', isAuthenticated: true });
  });
});

describe('forceLogout', () => {
  it('does nothing when no session is stored', () => {
    const logout = vi.fn();
    const fetch = vi.fn();
    const client = new ApiClient({
      baseUrl: BASE,
      fetch,
      session: { getState: () => ({ token: 't', refreshToken: 'r', setTokens: vi.fn(), logout }) },
    });
    client.forceLogout();
    expect(fetch).not.toHaveBeenCalled();
    expect(logout).not.toHaveBeenCalled();
  });

  it('signs out at once without waiting for the logout call, whose failure is never reported', async () => {
    session().setUser(user, 'tok', 'ref');
    const fetch = vi.fn(() => Promise.reject(new TypeError('Failed to fetch')));
    const client = new ApiClient({ baseUrl: BASE, fetch });
    client.forceLogout();
    expect(session().isAuthenticated).toBe(false);
    expect(fetch).toHaveBeenCalledWith(`${BASE}/auth/logout`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      credentials: 'include',
      body: JSON.stringify({ refreshToken: 'ref' }),
    });
    await settle(); // an unhandled rejection here would fail the run
  });

  it('sends no logout call when no refresh token is held', () => {
    session().setUser(user, 'tok', null);
    const fetch = vi.fn();
    new ApiClient({ baseUrl: BASE, fetch }).forceLogout();
    expect(fetch).not.toHaveBeenCalled();
    expect(session().isAuthenticated).toBe(false);
    expect(JSON.parse(localStorage.getItem('auth-storage')!)).toEqual({
      state: { user: null, token: null, refreshToken: null, isAuthenticated: false },
      version: 0,
    });
  });
});
