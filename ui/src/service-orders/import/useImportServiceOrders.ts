/**
 * The import change: send the texts, then make the new orders' folders (waiting for them, so the
 * page reports only when the disk is done), then mark the lists stale.
 */
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { serviceOrderService, osKeys } from '../../shell/records';
import type { ImportFile, ImportResult, ServiceOrder } from '../../shell/records';
import { base64ToBytes, decodeFileBytes } from './fileBytes';
import { createOSFolders, folderItemOf, type FolderItem } from './folderStep';

function importFileText(file: ImportFile): string {
  return 'content' in file ? file.content : decodeFileBytes(base64ToBytes(file.contentBase64));
}

export interface ImportRequest {
  files?: ImportFile[];
  content?: string;
  sourceType: string;
}

export interface ImportDeps {
  orders: Pick<typeof serviceOrderService, 'importFromFiles' | 'importFromContent' | 'getById'>;
  makeFolders: (items: FolderItem[]) => Promise<void>;
}

const defaultDeps: ImportDeps = { orders: serviceOrderService, makeFolders: (items) => createOSFolders(items) };

/**
 * Which text goes into which folder: file n into order n when there are as many files as orders
 * (one order per file); the whole pasted text into every order of a paste; otherwise none, since
 * a file holding several orders cannot be told apart per order.
 */
export function folderItemsFor(records: readonly ServiceOrder[], request: ImportRequest): FolderItem[] {
  const files = request.files ?? [];
  return records.map((record, i) => {
    if (files.length > 0) {
      const file = files.length === records.length ? files[i] : undefined;
      return folderItemOf(record, file ? { filename: file.filename, content: importFileText(file) } : undefined);
    }
    if (request.content) {
      const filename = `OS-${record.identifierNumber || record.id}`;
      return folderItemOf(record, { filename, content: request.content, pasted: true });
    }
    return folderItemOf(record);
  });
}

export async function runImport(request: ImportRequest, deps: ImportDeps = defaultDeps): Promise<ImportResult> {
  let result: ImportResult;
  if (request.files && request.files.length > 0) result = await deps.orders.importFromFiles(request.files, request.sourceType);
  else if (request.content) result = await deps.orders.importFromContent(request.content, request.sourceType);
  else throw new Error('Nenhum conteúdo ou arquivo fornecido');

  const created = result.created ?? [];
  if (created.length > 0) {
    // The answer carries the created orders; a server of an older version sends only their ids.
    let records: ServiceOrder[] | null = result.records?.length === created.length ? result.records : null;
    if (!records) {
      try {
        records = await Promise.all(created.map((id) => deps.orders.getById(id)));
      } catch (error) {
        console.error('[createOSFolders] Erro ao criar pasta:', error);
      }
    }
    if (records) await deps.makeFolders(folderItemsFor(records, request));
  }
  return result;
}

export function useImportServiceOrders(deps: ImportDeps = defaultDeps) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (request: ImportRequest) => runImport(request, deps),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: osKeys.all }),
  });
}
