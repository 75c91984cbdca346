/**
 * Saving the CSV of the listed rows. Inside the desktop app the host writes it into the month's
 * folder of the working folder ({base}/{user}/{year}/{MONTH}/faturamento-yyyy-MM.csv), beside the
 * month's service-order folders; in a browser it is a download.
 */
import { invoke, isInsideHost } from '../shell/bridge';
import { getSession } from '../shell/session/sessionStore';
import { settingsService } from '../shell/settings';
import { csvFileName, invoicingCsv, type CsvRow } from './csv';

export type ExportOutcome = { kind: 'saved'; path: string } | { kind: 'downloaded'; fileName: string };

export interface ExportDeps {
  insideHost(): boolean;
  basePath(): Promise<string>;
  userName(): string;
  writeMonthFile(args: Record<string, string>): Promise<unknown>;
  download(fileName: string, content: string): void;
}

function browserDownload(fileName: string, content: string) {
  const url = URL.createObjectURL(new Blob([content], { type: 'text/csv;charset=utf-8' }));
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

export async function exportInvoicingCsv(rows: readonly CsvRow[], month: string, deps: ExportDeps = defaultDeps): Promise<ExportOutcome> {
  const content = invoicingCsv(rows);
  const fileName = csvFileName(month);
  if (!deps.insideHost()) {
    deps.download(fileName, content);
    return { kind: 'downloaded', fileName };
  }
  const basePath = await deps.basePath();
  if (basePath.trim() === '') throw new Error(NO_BASE_FOLDER);
  const [year = '', monthNumber = ''] = month.split('-');
  let path: unknown;
  try {
    path = await deps.writeMonthFile({ basePath, userName: deps.userName(), year, month: monthNumber, fileName, content });
  } catch (reason) {
    console.error('[exportCsv]', reason);
    throw new Error('Erro ao salvar o CSV');
  }
  if (typeof path !== 'string') throw new Error('Erro ao salvar o CSV');
  return { kind: 'saved', path };
}
