import { toast } from '../../shell/toasts';
import type { ImportResult } from '../../shell/records';

/** A refusal the user only needs to notice: the order is already there. */
export function isDuplicateMessage(message: string): boolean {
  return message.includes('DUPLICATE') || message.includes('Já existe');
}

/**
 * The page's toasts for an import: the count, then the duplicates and the orders imported with a
 * remark (an unknown typology) as warnings, then the other refusals.
 */
export function reportImport(result: ImportResult): void {
  if (result.success > 0) toast.success(`${result.success} OS(s) importada(s) com sucesso!`);
  const errors = result.errors ?? [];
  for (const e of errors) if (isDuplicateMessage(e.message)) toast.warning(e.message);
  for (const w of result.warnings ?? []) toast.warning(w.message);
  for (const e of errors) if (!isDuplicateMessage(e.message)) toast.error(e.message);
}
