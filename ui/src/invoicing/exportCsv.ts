/**
 * Saving the CSV or the workbook of the listed rows. Inside the desktop app the host writes it into
 * the month's folder of the working folder ({base}/{user}/{year}/{MONTH}/faturamento-yyyy-MM.csv or
 * .xlsx), beside the month's service-order folders; in a browser it is a download.
 */
import { invoke, isInsideHost } from '../shell/bridge';
import { getSession } from '../shell/session/sessionStore';
import { settingsService } from '../shell/settings';
import { csvFileName, invoicingCsv, type CsvRow } from './csv';
import { invoicingXlsx, xlsxFileName } from './xlsx';

export type ExportOutcome = { kind: 'saved'; path: string } | { kind: 'downloaded'; fileName: string };

export interface ExportDeps {
  insideHost(): boolean;
  basePath(): Promise<string>;
  userName(): string;
  writeMonthFile(args: Record<string, string>): Promise<unknown>;
  download(fileName: string, content: string | Uint8Array): void;
}

const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

function browserDownload(fileName: string, content: string | Uint8Array) {
  const type = typeof content === 'string' ? 'text/csv;charset=utf-8' : XLSX_TYPE;
  const url = URL.createObjectURL(new Blob([content as BlobPart], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

const defaultDeps: ExportDeps = {
  insideHost: isInsideHost,
  basePath: async () => (await settingsService.getSettings())?.defaultOsPath ?? '',
  userName: () => getSession().user?.name || 'usuario',
  writeMonthFile: (args) => invoke('write_month_file', args),
  download: browserDownload,
};

export const NO_BASE_FOLDER = 'Defina a pasta base das OS em Configurações para exportar o CSV';
export const NO_BASE_FOLDER_XLSX = 'Defina a pasta base das OS em Configurações para exportar a planilha';

/** Standard base64 of bytes: the bridge carries text only. */
export function toBase64(bytes: Uint8Array): string {
  let binary = '';
  const step = 0x8000;
  for (let at = 0; at < bytes.length; at += step) binary += String.fromCharCode(...bytes.subarray(at, at + step));
  return btoa(binary);
}

async function saveMonthFile(
  content: string | Uint8Array,
  fileName: string,
  month: string,
  failures: { noBase: string; write: string },
  deps: ExportDeps,
): Promise<ExportOutcome> {
  if (!deps.insideHost()) {
    deps.download(fileName, content);
    return { kind: 'downloaded', fileName };
  }
  const basePath = await deps.basePath();
  if (basePath.trim() === '') throw new Error(failures.noBase);
  const [year = '', monthNumber = ''] = month.split('-');
  const body: Record<string, string> = typeof content === 'string' ? { content } : { content: toBase64(content), encoding: 'base64' };
  let path: unknown;
  try {
    path = await deps.writeMonthFile({ basePath, userName: deps.userName(), year, month: monthNumber, fileName, ...body });
  } catch (reason) {
    console.error('[export]', reason);
    throw new Error(failures.write);
  }
  if (typeof path !== 'string') throw new Error(failures.write);
  return { kind: 'saved', path };
}

export async function exportInvoicingCsv(rows: readonly CsvRow[], month: string, deps: ExportDeps = defaultDeps): Promise<ExportOutcome> {
  return saveMonthFile(invoicingCsv(rows), csvFileName(month), month, { noBase: NO_BASE_FOLDER, write: 'Erro ao salvar o CSV' }, deps);
}

/** The same rows as an Excel workbook, saved where the CSV goes. */
export async function exportInvoicingXlsx(rows: readonly CsvRow[], month: string, deps: ExportDeps = defaultDeps): Promise<ExportOutcome> {
  const bytes = await invoicingXlsx(rows, month);
  return saveMonthFile(bytes, xlsxFileName(month), month, { noBase: NO_BASE_FOLDER_XLSX, write: 'Erro ao salvar a planilha' }, deps);
}
