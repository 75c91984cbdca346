import { create } from 'zustand';
import { isInsideHost } from '../bridge/host';
import { toast } from '../toasts';
import { checkForUpdate, downloadAndInstall, type UpdateMetadata } from './updaterApi';

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'downloading' | 'ready' | 'error';

export interface UpdateState {
  status: UpdateStatus;
  /** 0 to 100. */
  progress: number;
  /** Version text of the last update found. */
  newVersion: string | null;
}

/** The update check's state; no screen shows it. */
export const useUpdateStore = create<UpdateState>(() => ({ status: 'idle', progress: 0, newVersion: null }));

export const UPDATE_CHECK_INTERVAL_MS = 3_600_000;
export const UPDATE_TOAST_DURATION_MS = 10_000;
export const RESTART_TOAST_DURATION_MS = 3_000;
export const RELOAD_DELAY_MS = 2_000;

/** The page reload after an install (replaceable in tests: jsdom cannot reload). */
export const page = { reload: () => window.location.reload() };

const set = (patch: Partial<UpdateState>) => useUpdateStore.setState(patch);

/** Downloads and installs `update`, telling the user how it goes. */
export async function installUpdate(update: UpdateMetadata): Promise<void> {
  set({ status: 'downloading' });
  toast.info('Baixando atualização...', { duration: Infinity });
  let events = 0;
  try {
    await downloadAndInstall(update, () => {
      events += 1;
      set({ progress: Math.min(99, events * 2) });
    });
  } catch (error) {
    console.error('Error installing update:', error);
    set({ status: 'error' });
    toast.dismiss();
    toast.error('Erro ao instalar atualização');
    return;
  }
  set({ progress: 100, status: 'ready' });
  toast.dismiss();
  toast.success('Atualização instalada!');
  toast.info('Reiniciando o aplicativo...', { duration: RESTART_TOAST_DURATION_MS });
  setTimeout(() => page.reload(), RELOAD_DELAY_MS);
}

/** One check: run at start, by the hourly timer, or by hand. Does nothing outside the host. */
export async function runUpdateCheck(): Promise<void> {
  if (!isInsideHost()) return;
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

/** Checks now and then every hour; answers the function that stops the timer. */
export function startUpdateCheck(): () => void {
  void runUpdateCheck();
  const timer = setInterval(() => void runUpdateCheck(), UPDATE_CHECK_INTERVAL_MS);
  return () => clearInterval(timer);
}
