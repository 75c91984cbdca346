import { QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { createMemoryRouter, RouterProvider, type InitialEntry } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeFetch, jsonResponse } from '../shell/api/fakeFetch.test-support';
import { createAppQueryClient } from '../shell/queryClient';
import { useSessionStore } from '../shell/session/sessionStore';
import { appRoutes } from './routes';

const user = { id: 1, name: 'Ana', email: 'ana@example.com' };

function signIn() {
  useSessionStore.getState().setUser(user, 'acc', 'ref');
}

function renderAt(entries: InitialEntry[], initialIndex = entries.length - 1) {
  const router = createMemoryRouter(appRoutes, { initialEntries: entries, initialIndex });
  // The screens' own calls (the frame's user and notifications, a reset link's check) get answers.
  const { fetch } = fakeFetch((call) => jsonResponse(200, { data: call.path.includes('validate-reset-token') ? { valid: true } : {} }));
  vi.stubGlobal('fetch', fetch);
  render(
    <StrictMode>
      <QueryClientProvider client={createAppQueryClient()}>
        <RouterProvider router={router} />
      </QueryClientProvider>
    </StrictMode>,
  );
  return router;
}

// Every screen but the sign-in is fetched on its first showing (here: compiled on its first
// import); the suite's wait for findBy*/waitFor allows for that.
async function settlesOn(router: ReturnType<typeof renderAt>, pathname: string, heading: string) {
  await screen.findByRole('heading', { level: 1, name: heading });
  await waitFor(() => expect(router.state.location.pathname).toBe(pathname));
}

beforeEach(() => {
  useSessionStore.getState().logout();
  // jsdom has no layout: the settings page's scroll to a fragment's field lands here.
  Element.prototype.scrollIntoView = vi.fn();
});

const NO_FROM = undefined;
const dashboardFrom = { pathname: '/dashboard', search: '', hash: '' };

describe('path resolution', () => {
  it.each([
    // signed in, opened at, lands on, heading shown, `from` on the landing entry
    [true, '/Dashboard/', '/Dashboard/', 'Dashboard', NO_FROM],
    [true, '/SERVICE-ORDERS', '/SERVICE-ORDERS', 'Ordens de Serviço', NO_FROM],
    [true, '/settings?tab=user#contractNumber', '/settings', 'Configurações', NO_FROM],
    [true, '/', '/dashboard', 'Dashboard', NO_FROM],
    [true, '/nowhere/deeper', '/dashboard', 'Dashboard', NO_FROM],
    [true, '/login', '/dashboard', 'Dashboard', NO_FROM],
    [true, '/register', '/dashboard', 'Dashboard', NO_FROM],
    [true, '/password-recovery', '/dashboard', 'Dashboard', NO_FROM],
    [true, '/reset-password?token=abc', '/dashboard', 'Dashboard', NO_FROM],
    [false, '/', '/login', 'Bem-vindo de volta', dashboardFrom],
    [false, '/nowhere', '/login', 'Bem-vindo de volta', dashboardFrom],
    [false, '/Routes/', '/login', 'Bem-vindo de volta', { pathname: '/Routes/', search: '', hash: '' }],
    [
      false,
      '/settings?tab=user#contractNumber',
      '/login',
      'Bem-vindo de volta',
      { pathname: '/settings', search: '?tab=user', hash: '#contractNumber' },
    ],
    [false, '/Login/', '/Login/', 'Bem-vindo de volta', NO_FROM],
    [false, '/register', '/register', 'Criar sua conta', NO_FROM],
    [false, '/PASSWORD-RECOVERY', '/PASSWORD-RECOVERY', 'Recuperar senha', NO_FROM],
    [false, '/reset-password?token=abc', '/reset-password', 'Redefinir senha', NO_FROM],
  ])('signed in %s: %s lands on %s', async (signedIn, path, landing, heading, from) => {
    if (signedIn) signIn();
    const router = renderAt([path]);
    await settlesOn(router, landing, heading);
    expect((router.state.location.state as { from?: unknown } | null)?.from).toEqual(from);
  });

  it.each([
    [
      'the path of from, without query or fragment',
      { pathname: '/settings', search: '?tab=user', hash: '#contractNumber' },
      '/settings',
      'Configurações',
    ],
    ['the dashboard for a from that leaves the app', { pathname: '//evil.example/x', search: '', hash: '' }, '/dashboard', 'Dashboard'],
    ['the dashboard for a from of the wrong shape', 'not a location', '/dashboard', 'Dashboard'],
  ])('a signed-in user on a public screen is sent to %s', async (_case, from, landing, heading) => {
    signIn();
    const router = renderAt([{ pathname: '/login', state: { from } }]);
    await settlesOn(router, landing, heading);
    expect(router.state.location.search).toBe('');
    expect(router.state.location.hash).toBe('');
  });
});

describe('redirects replace the history entry', () => {
  it.each([
    ['a guarded page', false, ['/register', '/routes'], '/login', 'Bem-vindo de volta', '/register', 'Criar sua conta'],
    ['an unknown path (two redirects)', true, ['/tools', '/nowhere'], '/dashboard', 'Dashboard', '/tools', 'Ferramentas'],
    ['a public screen while signed in', true, ['/tools', '/login'], '/dashboard', 'Dashboard', '/tools', 'Ferramentas'],
  ] as const)(
    'going back after %s returns to the entry before it',
    async (_case, signedIn, entries, landing, heading, back, backHeading) => {
      if (signedIn) signIn();
      const router = renderAt([...entries]);
      await settlesOn(router, landing, heading);
      await act(() => router.navigate(-1));
      await settlesOn(router, back, backHeading);
    },
  );
});

describe('session changes', () => {
  it('signing out on a page sends the user to /login with from set to that page', async () => {
    signIn();
    const router = renderAt(['/routes?day=2']);
    await settlesOn(router, '/routes', 'Rotas');
    act(() => useSessionStore.getState().logout());
    await settlesOn(router, '/login', 'Bem-vindo de volta');
    expect(router.state.location.state).toEqual({ from: { pathname: '/routes', search: '?day=2', hash: '' } });
  });

  it.each([
    ['turned away from /routes', ['/routes'], '/routes', 'Rotas'],
    ['who opened /login directly', ['/login'], '/dashboard', 'Dashboard'],
  ])('signing in sends a user %s to the right page', async (_case, entries, landing, heading) => {
    const router = renderAt(entries);
    await settlesOn(router, '/login', 'Bem-vindo de volta');
    act(() => signIn());
    await settlesOn(router, landing, heading);
  });

  it('keeps the main frame in place while moving between main pages', async () => {
    signIn();
    const router = renderAt(['/dashboard']);
    await settlesOn(router, '/dashboard', 'Dashboard');
    const frame = screen.getByRole('navigation', { name: 'Navegação principal' });
    await act(() => router.navigate('/tools'));
    await settlesOn(router, '/tools', 'Ferramentas');
    expect(screen.getByRole('navigation', { name: 'Navegação principal' })).toBe(frame);
  });
});
