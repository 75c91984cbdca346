import { SESSION_STORAGE_KEY, useSessionStore } from '../session/sessionStore';
import { invoke, isInsideHost } from './host';

/**
 * The desktop app's API server: this computer's own or an office server. The host keeps the
 * choice and checks an address before it saves it; the page only asks. A change takes effect when
 * the app starts again.
 */
export interface ServerChoice {
  /** What is saved for the next start. */
  choice: 'local' | 'office';
  /** The office server's API base saved or last used; null when none was ever chosen. */
  officeAddress: string | null;
  /** What this run talks to. */
  active: 'local' | 'office';
  activeApiBase: string;
}

function isChoice(value: unknown): value is ServerChoice {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    (v.choice === 'local' || v.choice === 'office') &&
    (v.active === 'local' || v.active === 'office') &&
    typeof v.activeApiBase === 'string' &&
    (v.officeAddress === null || typeof v.officeAddress === 'string')
  );
}

async function ask(command: string, args: Record<string, unknown> = {}): Promise<ServerChoice> {
  const answer = await invoke<unknown>(command, args);
  if (!isChoice(answer)) throw 'resposta inesperada do aplicativo';
  return answer;
}

export const serverChoiceService = {
  get: () => ask('server_choice_get'),
  /** Rejects with the host's reason (Portuguese) when the address is refused. */
  chooseOffice: (address: string) => ask('server_choice_set_office', { address }),
  chooseLocal: () => ask('server_choice_set_local'),
};
export type ServerChoiceService = typeof serverChoiceService;

/** Which server the kept session belongs to. */
export const SESSION_SERVER_KEY = 'tarvo-session-server';

/**
 * The session kept in this page's storage belongs to the server it was opened on: after a switch
 * of server it is dropped (locally: its tokens are never sent to the other server).
 */
export function keepSessionFor(apiBase: string, storage: Storage | undefined = globalThis.localStorage): void {
  if (!storage) return;
  try {
    const before = storage.getItem(SESSION_SERVER_KEY);
    if (before !== null && before !== apiBase && storage.getItem(SESSION_STORAGE_KEY) !== null) {
      useSessionStore.getState().logout();
    }
    storage.setItem(SESSION_SERVER_KEY, apiBase);
  } catch {
    // Storage that cannot be used keeps nothing to drop.
  }
}

/**
 * The API base this run uses: inside the desktop app the host's (an office server when one was
 * chosen), else `fallback`. Undefined outside the host, where nothing needs to wait.
 */
export function hostApiBase(fallback: string): Promise<string> | undefined {
  if (!isInsideHost()) return undefined;
  return serverChoiceService.get().then(
    (c) => {
      const base = c.active === 'office' && c.activeApiBase !== '' ? c.activeApiBase : fallback;
      keepSessionFor(base);
      return base;
    },
    // A host without the command (or a failed answer) means this computer's server.
    () => {
      keepSessionFor(fallback);
      return fallback;
    },
  );
}
