/**
 * The folder step after a create or an import: one folder tree per service order under the
 * user's base folder, its path stored on the record, and a copy of the imported text inside it.
 * Nothing here is ever shown to the user; failures are console lines and the caller goes on.
 */
import { authService, type AuthService } from '../../shell/api/authService';
import { fileService, type FileService } from '../../shell/bridge/fileService';
import { settingsService, type SettingsService } from '../../shell/settings/settingsService';
import { serviceOrderService } from '../../shell/records';
import type { ServiceOrder, ServiceOrderPayload } from '../../shell/records';
import { sourceCopyName } from './sourceCopyName';

export interface SourceFile {
  filename: string;
  content: string;
  /**
   * Pasted text: its name "OS-{identifier}" is made up and has no extension, so the copy is
   * ".txt" (an identifier such as 8041.2024.0077 would otherwise lend its last part as one).
   */
  pasted?: boolean;
}

export interface FolderItem {
  osId?: number | null;
  identifierNumber?: string | null;
  referenceMonth?: string | null;
  typologyCode?: string | null;
  city?: string | null;
  neighborhood?: string | null;
  addressLine1?: string | null;
  sourceFile?: SourceFile;
}

export interface FolderStepDeps {
  files: Pick<FileService, 'createOSFolderStructure' | 'writeFile'>;
  settings: Pick<SettingsService, 'getSettings'>;
  auth: Pick<AuthService, 'getMe'>;
  orders: { update(id: number, payload: ServiceOrderPayload): Promise<unknown> };
  /** Today, for a record without a reference month. */
  now?: () => Date;
}

const defaultDeps: FolderStepDeps = { files: fileService, settings: settingsService, auth: authService, orders: serviceOrderService };

export function folderItemOf(record: ServiceOrder, sourceFile?: SourceFile): FolderItem {
  return {
    osId: record.id,
    identifierNumber: record.identifierNumber,
    referenceMonth: record.referenceMonth,
    typologyCode: record.typology?.code ?? null,
    city: record.customerAddress?.city ?? null,
    neighborhood: record.customerAddress?.neighborhood ?? null,
    addressLine1: record.customerAddress?.addressLine1 ?? null,
    ...(sourceFile ? { sourceFile } : {}),
  };
}

interface Target {
  basePath: string;
  userName: string;
}

async function readTarget(deps: FolderStepDeps): Promise<Target> {
  const [settings, me] = await Promise.all([deps.settings.getSettings(), deps.auth.getMe()]);
  return { basePath: settings.defaultOsPath ?? '', userName: me.name || 'usuario' };
}

/** "2024-03" → ["2024", "03"]; a missing part is today's (four-digit year, two-digit month). */
export function yearAndMonth(referenceMonth: string | null | undefined, today: Date): [string, string] {
  const [year, month] = (referenceMonth ?? '').split('-');
  return [year || String(today.getFullYear()).padStart(4, '0'), month || String(today.getMonth() + 1).padStart(2, '0')];
}

/** Makes the item's folder, stores its path and writes the source copy. Throws what fails. */
async function makeFolder(item: FolderItem & { osId: number; identifierNumber: string }, target: Target, deps: FolderStepDeps) {
  const [year, month] = yearAndMonth(item.referenceMonth, deps.now?.() ?? new Date());
  const structure = await deps.files.createOSFolderStructure(target.basePath, target.userName, item.identifierNumber, year, month, {
    typologyCode: item.typologyCode ?? '',
    city: item.city ?? '',
    neighborhood: item.neighborhood ?? '',
    street: item.addressLine1 ?? '',
  });
  if (!structure?.osPath) return;
  await deps.orders.update(item.osId, { folderPath: structure.osPath });
  if (!item.sourceFile) return;
  const name = sourceCopyName(item.identifierNumber, item.sourceFile.pasted ? '' : item.sourceFile.filename);
  if (!name) throw new Error(`nome de arquivo inválido para a cópia de ${item.identifierNumber}`);
  await deps.files.writeFile(`${structure.osPath}/${name}`, item.sourceFile.content);
}

/** After a create by hand. Never throws. */
export async function createOSFolder(item: FolderItem, deps: FolderStepDeps = defaultDeps): Promise<void> {
  if (!item.identifierNumber) return;
  try {
    const target = await readTarget(deps);
    if (!target.basePath || !item.osId) {
      console.log('[createOSFolder] Pasta não configurada ou OS sem ID');
      return;
    }
    await makeFolder({ ...item, osId: item.osId, identifierNumber: item.identifierNumber }, target, deps);
  } catch (error) {
    console.error('[createOSFolder] Erro ao criar pasta:', error);
  }
}

/** After an import: one folder after the other, so the host never makes two trees at once. Never throws. */
export async function createOSFolders(items: readonly FolderItem[], deps: FolderStepDeps = defaultDeps): Promise<void> {
  let target: Target;
  try {
    target = await readTarget(deps);
  } catch (error) {
    console.error('[createOSFolders] Erro ao criar pasta:', error);
    return;
  }
  if (!target.basePath) {
    console.log('[createOSFolders] Pasta não configurada');
    return;
  }
  for (const item of items) {
    if (!item.identifierNumber || !item.osId) continue;
    try {
      await makeFolder({ ...item, osId: item.osId, identifierNumber: item.identifierNumber }, target, deps);
    } catch (error) {
      console.error('[createOSFolders] Erro ao criar pasta:', error);
    }
  }
}
