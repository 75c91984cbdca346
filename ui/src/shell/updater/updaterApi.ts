import { invoke } from '../bridge/host';

/** What the host's check answers when the manifest names a newer version. */
export interface UpdateMetadata {
  /** Handle of this update for the download. */
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

/** One download event: "Started" (with the announced size), "Progress" (a chunk), "Finished". */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** The window event on which the host hands over download events: detail {channel, message}. */
export const UPDATER_EVENT = 'tarvo:updater-event';

/** Whether this installation can update itself; when not, why (a text for the user). */
export interface UpdaterStatus {
  enabled: boolean;
  reason: string | null;
  currentVersion?: string;
}

/**
 * Asks the host whether updates are on. A host without the question (an older build) counts as
 * on: its checks say what is wrong.
 */
export async function updaterStatus(): Promise<UpdaterStatus> {
  try {
    const answer = await invoke<Partial<UpdaterStatus> | null>('updater_status');
    if (answer && answer.enabled === false) return { enabled: false, reason: typeof answer.reason === 'string' ? answer.reason : null };
    return { enabled: true, reason: null, currentVersion: typeof answer?.currentVersion === 'string' ? answer.currentVersion : undefined };
  } catch {
    return { enabled: true, reason: null };
  }
}

/** Asks the host whether a newer version exists: its metadata, or null when there is none. */
export async function checkForUpdate(): Promise<UpdateMetadata | null> {
  const found = await invoke<UpdateMetadata | null>('updater_check');
  return found ?? null;
}

let channels = 0;

/**
 * Downloads, verifies and installs an update found by the check. `onEvent` receives each
 * download event as the host sends it. Rejects with the host's failure text.
 */
export async function downloadAndInstall(update: UpdateMetadata, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const channel = `update-${Date.now()}-${++channels}`;
  const listener = (e: Event) => {
    const detail = (e as CustomEvent<{ channel?: unknown; message?: DownloadEvent }>).detail;
    if (detail && detail.channel === channel && detail.message) onEvent(detail.message);
  };
  window.addEventListener(UPDATER_EVENT, listener);
  try {
    await invoke('updater_download_and_install', { rid: update.rid, channel });
  } finally {
    window.removeEventListener(UPDATER_EVENT, listener);
  }
}
