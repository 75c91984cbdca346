/** The whole UI (routes, guards, frame, toasts) in a memory router, talking to a fake fetch. */
import { render } from '@testing-library/react';
import { createMemoryRouter, type InitialEntry } from 'react-router';
import { vi } from 'vitest';
import { App } from '../shell/App';
import { fakeFetch, jsonResponse, type Answer, type RecordedCall } from '../shell/api/fakeFetch.test-support';
import { preloadLazyComponents } from '../shell/controls';
import { createAppQueryClient } from '../shell/queryClient';
import { appRoutes } from './routes';
import { useSessionStore, type UserRecord } from '../shell/session/sessionStore';

// Every screen's code, fetched once per test file: the tests look at a screen as soon as it is
// rendered, as the user does once its code has arrived. The routing tests render without this.
await preloadLazyComponents();

export type AppResponder = (call: RecordedCall) => Answer | undefined | Promise<Answer | undefined>;

export const ANA: UserRecord = { id: 7, name: 'Ana Lima', email: 'ana@example.com' };

/** What a new account's frame is answered: the user, and settings and profile with nothing set. */
export function frameAnswers(call: RecordedCall): Answer | undefined {
  if (call.method !== 'GET') return undefined;
  if (call.path === '/api/auth/me') return jsonResponse(200, { data: { name: ANA.name, email: ANA.email } });
  if (call.path === '/api/settings') return jsonResponse(200, { data: { companyName: '', defaultOsPath: '', whatsappMessage: '' } });
  // The bell and "Sistema" read where backups stand: a server whose backups are not ours is silent.
  if (call.path === '/api/system/backups') return jsonResponse(200, { data: { available: false, copies: [] } });
  if (call.path === '/api/settings/profile') {
    return jsonResponse(200, { data: { name: ANA.name, contractNumber: '', hasGmailIntegration: false } });
  }
  return undefined;
}

export function signInAs(user: UserRecord = ANA) {
  useSessionStore.getState().setUser(user, 'access-token', 'refresh-token');
}

/**
 * Renders the app at `entries`; `respond` answers the calls it knows, the frame's calls are
 * answered by `frameAnswers`, and anything else is a 404 (recorded, so tests can see it).
 */
export function renderApp(entries: InitialEntry[], respond: AppResponder = () => undefined) {
  const fake = fakeFetch(async (call) => (await respond(call)) ?? frameAnswers(call) ?? jsonResponse(404, {}));
  vi.stubGlobal('fetch', fake.fetch);
  const queryClient = createAppQueryClient();
  const router = createMemoryRouter(appRoutes, { initialEntries: entries, initialIndex: entries.length - 1 });
  const view = render(<App router={router} queryClient={queryClient} />);
  return { ...view, router, queryClient, calls: fake.calls };
}

export const apiCalls = (calls: RecordedCall[], path: string) => calls.filter((c) => c.path === path);
