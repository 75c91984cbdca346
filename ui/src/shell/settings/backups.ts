import { apiClient, type ApiClient } from '../api/ApiClient';

/** A copy in the backup folder. */
export interface BackupCopy {
  name: string;
  /** Unix seconds. */
  takenAt: number;
  size: number;
  /** Kept by the retention rule; other copies (those made before a restore) stay until removed. */
  automatic: boolean;
}

/** "/system/backups": where backups stand on this server. */
export interface BackupStatus {
  /** False on a PostgreSQL server: its backups are the administrator's. */
  available: boolean;
  folder: string;
  folderChangeable: boolean;
  /** Only this computer's own server restores from the app. */
  restoreAllowed: boolean;
  lastGood: BackupCopy | null;
  lastFailureAt: number | null;
  lastFailure: string | null;
  copies: BackupCopy[];
}

export interface RestoreOutcome {
  serviceOrders: number;
  safetyCopy: string;
}

export interface BackupService {
  status(): Promise<BackupStatus>;
  backupNow(): Promise<BackupCopy>;
  setFolder(folder: string): Promise<BackupStatus>;
  /** A copy of the folder by name, or a file on this computer by its full path. */
  restore(source: { name: string } | { path: string }): Promise<RestoreOutcome>;
}

export const backupKeys = { status: () => ['system', 'backups'] as const };

export function createBackupService(client: ApiClient): BackupService {
  return {
    async status() {
      return (await client.get<BackupStatus>('/system/backups')).data;
    },
    async backupNow() {
      return (await client.post<BackupCopy>('/system/backups', {})).data;
    },
    async setFolder(folder) {
      return (await client.put<BackupStatus>('/system/backups/folder', { folder })).data;
    },
    async restore(source) {
      return (await client.post<RestoreOutcome>('/system/backups/restore', source)).data;
    },
  };
}

export const backupService: BackupService = createBackupService(apiClient);

/** A backup older than this is worth a warning. */
export const STALE_AFTER_SECONDS = 3 * 24 * 3600;

export interface BackupWarning {
  title: string;
  message: string;
}

/**
 * The bell's warning: the last backup failed (after the last good one), or the last good one is
 * more than 3 days old, or there is none. Nothing for a server whose backups are not ours.
 */
export function backupWarning(status: BackupStatus | null | undefined, nowSeconds: number): BackupWarning | null {
  if (!status || !status.available) return null;
  const good = status.lastGood?.takenAt ?? null;
  if (status.lastFailureAt !== null && (good === null || status.lastFailureAt >= good)) {
    return { title: '⚠️ O último backup falhou', message: status.lastFailure ?? 'Veja Configurações → Sistema.' };
  }
  if (good === null) return { title: '⚠️ Nenhum backup feito', message: 'Faça um backup em Configurações → Sistema.' };
  if (nowSeconds - good > STALE_AFTER_SECONDS) {
    const days = Math.floor((nowSeconds - good) / 86400);
    return { title: '⚠️ Backup atrasado', message: `O último backup tem ${days} dias.` };
  }
  return null;
}

/** "12,3 MB", "840 KB", "512 B". */
export function formatSize(bytes: number): string {
  if (bytes >= 1024 * 1024) return `${(bytes / (1024 * 1024)).toFixed(1).replace('.', ',')} MB`;
  if (bytes >= 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${bytes} B`;
}

/** "18/12/2026 às 14:05", in the computer's zone. */
export function formatTakenAt(seconds: number): string {
  const d = new Date(seconds * 1000);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()} às ${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** What the restore question says will happen. */
export function restoreQuestion(source: { copy: BackupCopy } | { path: string }): string {
  const what = 'copy' in source ? `o backup de ${formatTakenAt(source.copy.takenAt)}` : `o arquivo ${source.path}`;
  return (
    `Todos os dados deste computador (ordens de serviço, rotas, despesas e configurações de todas as contas) ` +
    `serão substituídos pelos de ${what}.\n` +
    `O banco de dados atual será guardado antes como um backup próprio.\n` +
    `Depois da restauração, entre novamente.`
  );
}
