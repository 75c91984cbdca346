/**
 * The listed rows as an Excel workbook, for a spreadsheet that keeps each value's kind: codes,
 * numbers, phones and CEPs stay text (no lost leading zero, no 8.123.456 read as a number), the
 * amounts are numbers shown in reais, the finish date a date, and a text that starts like a
 * formula stays text. The workbook library is large and only this export needs it: it is loaded
 * on the first export, never with the page.
 */
import { CSV_HEADERS, type CsvRow } from './csv';

/** The table's columns and the finish date, which the sheet can sort and filter as a date. */
export const XLSX_HEADERS = [...CSV_HEADERS.slice(0, 11), 'Conclusão', ...CSV_HEADERS.slice(11)] as const;

/** Excel's own code for reais with two decimals and the thousands separator. */
export const BRL_FORMAT = '"R$" #,##0.00';
export const DATE_FORMAT = 'dd/mm/yyyy';

const WIDTHS = [14, 10, 30, 16, 30, 8, 20, 20, 5, 11, 14, 12, 80, 9];

/** "2025-03-05" (or an ISO instant) → that calendar day at 00:00 UTC, as spreadsheets count days; null when unreadable. */
export function calendarDay(text: string | null | undefined): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text ?? '');
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(Date.UTC(y, mo - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === mo - 1 && date.getUTCDate() === d ? date : null;
}

/** The workbook's bytes. */
export async function invoicingXlsx(rows: readonly CsvRow[], month: string): Promise<Uint8Array> {
  const { default: ExcelJS } = await import('exceljs');
  const workbook = new ExcelJS.Workbook();
  workbook.creator = 'Tarvo';
  const sheet = workbook.addWorksheet(`Faturamento ${month}`, { views: [{ state: 'frozen', ySplit: 1 }] });
  sheet.columns = XLSX_HEADERS.map((header, i) => ({ header, width: WIDTHS[i] }));
  sheet.getRow(1).font = { bold: true };
  const text = (v: string | null | undefined) => v ?? '';
  for (const { os, totalCents, text: invoiceText } of rows) {
    const a = os.customerAddress ?? {};
    // Strings are written as strings: the library never turns a text into a formula.
    sheet.addRow([
      text(os.identifierNumber),
      text(os.number),
      text(os.customer),
      text(os.contact?.phone),
      text(a.addressLine1),
      text(a.number),
      text(a.neighborhood),
      text(a.city),
      text(a.state),
      text(a.zipCode),
      totalCents / 100,
      calendarDay(os.finishDate),
      invoiceText,
      os.isInvoiced === true ? 'Sim' : 'Não',
    ]);
  }
  const last = rows.length + 1;
  const sumCents = rows.reduce((sum, r) => sum + r.totalCents, 0);
  const totals = sheet.addRow(['Totais:']);
  // The sum stays a formula, with its value stored, so that an edited amount updates it.
  totals.getCell(11).value = last >= 2 ? { formula: `SUM(K2:K${last})`, result: sumCents / 100 } : 0;
  totals.font = { bold: true };
  sheet.getColumn(11).numFmt = BRL_FORMAT;
  sheet.getColumn(12).numFmt = DATE_FORMAT;
  // Text cells: a spreadsheet shows them as typed, never as a number.
  for (const column of [1, 2, 4, 6, 10]) sheet.getColumn(column).numFmt = '@';
  const buffer = await workbook.xlsx.writeBuffer();
  return new Uint8Array(buffer as ArrayBuffer);
}

/** "faturamento-2025-03.xlsx" */
export function xlsxFileName(month: string): string {
  return `faturamento-${month}.xlsx`;
}
