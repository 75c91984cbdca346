/**
 * The listed rows as a CSV file that a Brazilian spreadsheet program opens as it is: UTF-8 with a
 * byte-order mark, ";" between fields, "," as decimal sign, CRLF line ends.
 */
import type { InvoicingOrder } from './types';

export const CSV_HEADERS = [
  'Código',
  'Número',
  'Cliente',
  'Telefone',
  'Rua',
  'Número',
  'Bairro',
  'Município',
  'UF',
  'CEP',
  'Valor Total',
  'Texto Pronto',
  'Faturada',
] as const;

export interface CsvRow {
  os: InvoicingOrder;
  totalCents: number;
  text: string;
}

/** 35000 → "350,00": no grouping, so the spreadsheet reads a number. */
export function decimalComma(cents: number): string {
  const sign = cents < 0 ? '-' : '';
  const abs = Math.abs(Math.round(cents));
  return `${sign}${Math.floor(abs / 100)},${String(abs % 100).padStart(2, '0')}`;
}

/**
 * A text cell: quoted when it holds the separator, a quote or a line break; a text that a
 * spreadsheet would run as a formula (=, +, -, @, tab, CR first) gets a leading apostrophe.
 */
export function csvCell(value: string | null | undefined): string {
  let text = value ?? '';
  if (/^[=+\-@\t\r]/.test(text)) text = `'${text}`;
  return /[;"\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function invoicingCsv(rows: readonly CsvRow[]): string {
  const lines = [CSV_HEADERS.map(csvCell).join(';')];
  for (const { os, totalCents, text } of rows) {
    const a = os.customerAddress ?? {};
    const cells = [
      os.identifierNumber,
      os.number,
      os.customer,
      os.contact?.phone,
      a.addressLine1,
      a.number,
      a.neighborhood,
      a.city,
      a.state,
      a.zipCode,
    ].map(csvCell);
    cells.push(decimalComma(totalCents), csvCell(text), os.isInvoiced === true ? 'Sim' : 'Não');
    lines.push(cells.join(';'));
  }
  return `\uFEFF${lines.join('\r\n')}\r\n`;
}

/** "faturamento-2025-03.csv" */
export function csvFileName(month: string): string {
  return `faturamento-${month}.csv`;
}
