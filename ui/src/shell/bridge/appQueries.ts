import { invoke, isInsideHost } from './host';

/** The host's version text, or null in a plain browser or when the host cannot tell. */
export async function getAppVersion(): Promise<string | null> {
  if (!isInsideHost()) return null;
  try {
    const version = await invoke('app_version');
    return typeof version === 'string' ? version : null;
  } catch {
    return null;
  }
}
