import { create } from 'zustand';
import { isInsideHost } from '../bridge/host';
import { toast } from '../toasts';
import { checkForUpdate, downloadAndInstall, updaterStatus, type DownloadEvent, type UpdateMetadata } from './updaterApi';

/** "disabled": this installation cannot update itself (see `disabledReason`). */
export type UpdateStatus = 'idle' | 'checking' | 'available' | 'downloading' | 'ready' | 'error' | 'disabled';

export interface UpdateState {
  status: UpdateStatus;
  /** 0 to 100. */
  progress: number;
  /** Version text of the last update found. */
  newVersion: string | null;
  /** Why updates are off, when they are. */
  disabledReason: string | null;
  /** Bytes of the download so far, and the announced size when the server gave one. */
  received: number;
  total: number | null;
}

const INITIAL: UpdateState = { status: 'idle', progress: 0, newVersion: null, disabledReason: null, received: 0, total: null };

/** The update check's state, read by the settings page's updates section. */
export const useUpdateStore = create<UpdateState>(() => INITIAL);

export const UPDATE_CHECK_INTERVAL_MS = 3_600_000;
export const UPDATE_TOAST_DURATION_MS = 10_000;
export const RESTART_TOAST_DURATION_MS = 3_000;
export const RELOAD_DELAY_MS = 2_000;
export const UPDATES_OFF_TITLE = 'Atualizações automáticas desativadas nesta instalação';
const DOWNLOAD_TOAST_ID = 'tarvo-update-download';

/** The page reload after an install (replaceable in tests: jsdom cannot reload). */
export const page = { reload: () => window.location.reload() };

const set = (patch: Partial<UpdateState>) => useUpdateStore.setState(patch);

const MB = 1024 * 1024;

/** "1,2 MB" (one decimal, Brazilian style); below 0.1 MB in kB. */
export function formatBytes(bytes: number): string {
  if (bytes < MB / 10) return `${Math.round(bytes / 1024).toLocaleString('pt-BR')} kB`;
  return `${(bytes / MB).toLocaleString('pt-BR', { minimumFractionDigits: 1, maximumFractionDigits: 1 })} MB`;
}

/** The download toast's second line: "1,2 MB de 1,8 MB (66%)", or "1,2 MB recebidos" without a known size. */
export function progressText(received: number, total: number | null): string {
  if (total && total > 0) {
    const percent = Math.min(100, Math.floor((received / total) * 100));
    return `${formatBytes(received)} de ${formatBytes(total)} (${percent}%)`;
  }
  return `${formatBytes(received)} recebidos`;
}

/**
 * The line under "Erro ao instalar atualização": the host puts the reason a user can act on in
 * the failure's first line and the technical detail after it. A failure without that shape (a
 * bridge error) gets a generic line.
 */
export function failureReason(failure: unknown): string {
  const text = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : '';
  const newline = text.indexOf('\n');
  const first = (newline >= 0 ? text.slice(0, newline) : '').trim();
  if (first !== '') return first.charAt(0).toUpperCase() + first.slice(1);
  return 'Falha inesperada; tente novamente mais tarde';
}

/** Downloads and installs `update`, telling the user how it goes. */
export async function installUpdate(update: UpdateMetadata): Promise<void> {
  set({ status: 'downloading', received: 0, total: null });
  toast.info('Baixando atualização...', { id: DOWNLOAD_TOAST_ID, duration: Infinity });
  let events = 0;
  let received = 0;
  let total: number | null = null;
  let shown = '';
  const onEvent = (event: DownloadEvent) => {
    events += 1;
    if (event.event === 'Started') total = event.data?.contentLength ?? null;
    else if (event.event === 'Progress') received += Math.max(0, Number(event.data?.chunkLength) || 0);
    // With a known size the percentage is the bytes'; without one each event moves it on a little.
    const progress = total ? Math.min(99, Math.floor((received / total) * 100)) : Math.min(99, events * 2);
    set({ progress, received, total });
    const line = progressText(received, total);
    if (event.event !== 'Finished' && line !== shown) {
      shown = line;
      toast.info('Baixando atualização...', { id: DOWNLOAD_TOAST_ID, duration: Infinity, description: line });
    }
  };
  try {
    await downloadAndInstall(update, onEvent);
  } catch (error) {
    console.error('Error installing update:', error);
    set({ status: 'error' });
    toast.dismiss();
    toast.error('Erro ao instalar atualização', { description: failureReason(error) });
    return;
  }
  set({ progress: 100, status: 'ready' });
  toast.dismiss();
  toast.success('Atualização instalada!');
  toast.info('Reiniciando o aplicativo...', { duration: RESTART_TOAST_DURATION_MS });
  setTimeout(() => page.reload(), RELOAD_DELAY_MS);
}

/** One check: run at start, by the hourly timer, or by hand. Does nothing outside the host or with updates off. */
export async function runUpdateCheck(): Promise<void> {
  if (!isInsideHost()) return;
  if (useUpdateStore.getState().status === 'disabled') return;
  set({ status: 'checking' });
  let update: UpdateMetadata | null;
  try {
    update = await checkForUpdate();
  } catch (error) {
    console.error('Error checking for updates:', error);
    set({ status: 'error' });
    return;
  }
  if (!update) {
    set({ status: 'idle' });
    return;
  }
  const found = update;
  set({ status: 'available', newVersion: found.version });
  toast.info(`Nova versão disponível: ${found.version}`, {
    description: 'Clique para atualizar agora.',
    duration: UPDATE_TOAST_DURATION_MS,
    action: { label: 'Atualizar', onClick: () => void installUpdate(found) },
  });
}

/**
 * Asks the host once whether updates are on; when they are, checks now and then every hour.
 * Answers the function that stops the timer.
 */
export function startUpdateCheck(): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setInterval> | undefined;
  const begin = () => {
    if (stopped) return;
    void runUpdateCheck();
    timer = setInterval(() => void runUpdateCheck(), UPDATE_CHECK_INTERVAL_MS);
  };
  if (!isInsideHost()) {
    begin();
  } else {
    void updaterStatus().then((status) => {
      if (!status.enabled) {
        set({ status: 'disabled', disabledReason: status.reason });
        console.info(`${UPDATES_OFF_TITLE}: ${status.reason ?? ''}`);
        return;
      }
      begin();
    });
  }
  return () => {
    stopped = true;
    if (timer !== undefined) clearInterval(timer);
  };
}
