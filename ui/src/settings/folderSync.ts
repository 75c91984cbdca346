/**
 * Bringing service-order folders and records together: re-linking orders to the folders found
 * under the base folder, and moving an old base folder's content into the configured one. The
 * host, the API and the toasts come in as dependencies, so the rules run the same in tests.
 */
import { classifyError } from '../shell/api';
import type { MergeMoveResult, ScannedOSFolder } from '../shell/bridge';
import type { ServiceOrder } from '../shell/records';

export interface SyncResult {
  matched: number;
  updated: number;
  errors: string[];
}

export interface SyncDeps {
  getSettings(): Promise<{ defaultOsPath?: string | null }>;
  getMe(): Promise<{ name?: string | null }>;
  scanOSFolders(basePath: string, userName: string): Promise<ScannedOSFolder[]>;
  findOrders(search: string): Promise<ServiceOrder[]>;
  setFolderPath(id: number, folderPath: string): Promise<unknown>;
}

export const SYNC_NOT_CONFIGURED = 'defaultOsPath ou usuário não configurado';

const failureText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

/**
 * Links each folder found under the base folder to the order whose identifier equals the
 * folder's exactly, recording the folder's path on it when it differs. A failure reading the
 * settings or the user rejects; a failure on one folder is recorded and the next one goes on.
 */
export async function syncOSFolders(deps: SyncDeps): Promise<SyncResult> {
  const result: SyncResult = { matched: 0, updated: 0, errors: [] };
  const settings = await deps.getSettings();
  const me = await deps.getMe();
  const basePath = settings?.defaultOsPath;
  const userName = me?.name;
  if (!basePath || !userName) {
    result.errors.push(SYNC_NOT_CONFIGURED);
    return result;
  }
  const folders = await deps.scanOSFolders(basePath, userName);
  for (const folder of folders) {
    try {
      // The search matches parts of numbers too: only an exact identifier is the folder's order.
      const orders = await deps.findOrders(folder.identifier);
      const order = orders.find((os) => os.identifierNumber === folder.identifier);
      if (order?.id === undefined || order.id === null) continue;
      result.matched += 1;
      if (order.folderPath !== folder.osPath) {
        await deps.setFolderPath(order.id, folder.osPath);
        result.updated += 1;
      }
    } catch (failure) {
      result.errors.push(`Erro ao processar ${folder.identifier}: ${failureText(failure)}`);
    }
  }
  return result;
}

/** The toasts these flows show; the app's toast area in the page, a recorder in tests. */
export interface Toaster {
  loading(text: string): string | number;
  dismiss(handle?: string | number): void;
  success(text: string): unknown;
  warning(text: string): unknown;
  error(text: string): unknown;
}

/** "Sincronizar Pastas": the run with its loading toast and its counts. */
export async function runFolderSync(sync: () => Promise<SyncResult>, toast: Toaster): Promise<SyncResult | null> {
  const loading = toast.loading('Sincronizando pastas...');
  let result: SyncResult;
  try {
    result = await sync();
  } catch (failure) {
    toast.dismiss(loading);
    toast.error(classifyError(failure).message);
    return null;
  }
  toast.dismiss(loading);
  toast.success(`${result.matched} pastas encontradas, ${result.updated} atualizadas`);
  if (result.errors.length > 0) console.error('[syncOSFolders] Erros:', result.errors);
  return result;
}

export interface MigrateDeps {
  openFolderDialog(): Promise<string | null>;
  mergeMoveOSFolder(fromPath: string, toPath: string): Promise<MergeMoveResult | null>;
  /** Asks the yes/no question; true to go on. */
  confirm(text: string): Promise<boolean>;
  /** The re-linking run after the move; its result is not shown. */
  sync(): Promise<unknown>;
  setMigrating(migrating: boolean): void;
  toast: Toaster;
}

export function migrationQuestion(source: string, destination: string): string {
  return [
    'Mover o conteúdo de:',
    source,
    '',
    'para o caminho base:',
    destination,
    '',
    'Arquivos que já existirem no destino NÃO serão sobrescritos — as duas versões são mantidas. Deseja continuar?',
  ].join('\n');
}

/**
 * "Migrar pasta base": moves the content of a folder the user picks into the base folder typed
 * in the field (saved or not), never overwriting a file already there, then re-links the orders.
 */
export async function migrateBaseFolder(destinationField: string, deps: MigrateDeps): Promise<void> {
  const { toast } = deps;
  const destination = destinationField.trim();
  if (destination === '') {
    toast.error('Defina e salve o caminho base (destino) antes de migrar.');
    return;
  }
  const source = await deps.openFolderDialog();
  if (!source) return;
  // Only the very same text counts as the same folder; letter case and separators are the host's to judge.
  if (source === destination) {
    toast.error('A pasta de origem e o destino são iguais.');
    return;
  }
  if (!(await deps.confirm(migrationQuestion(source, destination)))) return;

  deps.setMigrating(true);
  const loading = toast.loading('Migrando pastas...');
  try {
    const result = await deps.mergeMoveOSFolder(source, destination);
    toast.dismiss(loading);
    if (!result) {
      toast.error('Não foi possível migrar (disponível apenas no app desktop).');
      return;
    }
    if (result.conflicts.length > 0) {
      toast.warning(
        `${result.moved} arquivo(s) movido(s). ${result.conflicts.length} preservado(s) por já existirem no destino (veja o console).`,
      );
      console.warn('[migrate] Conflitos preservados (não sobrescritos):', result.conflicts);
    } else {
      toast.success(`${result.moved} arquivo(s) movido(s) com sucesso.`);
    }
    if (result.errors.length > 0) {
      toast.error(`${result.errors.length} erro(s) durante a migração (veja o console).`);
      console.error('[migrate] Erros:', result.errors);
    }
    await deps.sync();
  } catch (failure) {
    toast.dismiss(loading);
    toast.error(classifyError(failure).message);
  } finally {
    deps.setMigrating(false);
  }
}
