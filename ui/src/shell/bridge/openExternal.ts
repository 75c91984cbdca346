import { invoke, isInsideHost } from './host';

/**
 * Opens a link with the system's default handler (browser, mail, telephone). When the host's
 * opener is unavailable or fails, the link opens in a new web-view window. Nothing is shown
 * either way.
 */
export async function openExternal(url: string): Promise<void> {
  if (isInsideHost()) {
    try {
      await invoke('opener_open_url', { url });
      return;
    } catch {
      // fall through to the new window
    }
  }
  // noopener: the opened page gets no handle back to the app's window.
  window.open(url, '_blank', 'noopener');
}
