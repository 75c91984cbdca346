/**
 * The invoicing page's own rules: the month list, the listed rows, each order's total and the
 * invoice description text. Plain functions, no I/O.
 */
import { formatBRL, monthLabel, toCents } from '../shell/format';
import { invoicingTotal } from '../shell/records';
import type { InvoicingOrder } from './types';

/** The order's total by the invoicing rule, in whole centavos so that row sums stay exact. */
export function orderTotalCents(os: Pick<InvoicingOrder, 'value' | 'offsetValue' | 'totalValue'>): number {
  return toCents(invoicingTotal(os));
}

/**
 * The twelve months up to the given moment's local month, the current one first: in January the
 * list still holds December of the year before, the month being billed. "yyyy-MM".
 */
export function monthOptions(now: Date): string[] {
  const year = now.getFullYear();
  const month = now.getMonth(); // 0-based
  return Array.from({ length: 12 }, (_, i) => {
    const index = year * 12 + month - i;
    const y = Math.floor(index / 12);
    return `${String(y).padStart(4, '0')}-${String((index % 12) + 1).padStart(2, '0')}`;
  });
}

/** The month the page opens on: the year and month of the moment's UTC ISO form. */
export function currentUtcMonth(now: Date): string {
  return now.toISOString().slice(0, 7);
}

/**
 * The completed orders finished in the month, narrowed by the search (identifier or customer,
 * ignoring case), in the list's order.
 */
export function listedRows<T extends InvoicingOrder>(orders: readonly T[], month: string, search: string): T[] {
  const needle = search.toLocaleLowerCase('pt-BR');
  return orders.filter((os) => {
    if ((os.finishDate ?? '').slice(0, 7) !== month) return false;
    if (needle === '') return true;
    return [os.identifierNumber, os.customer].some((field) => (field ?? '').toLocaleLowerCase('pt-BR').includes(needle));
  });
}

/**
 * " CONFORME O CONTRATO N.º {remainder}/{year}", the contract number without a final "/dddd";
 * empty without a contract number or when nothing remains. The sign after "N." is U+00BA.
 */
export function contractClause(contractNumber: string | null | undefined, currentYear: number): string {
  const remainder = (contractNumber ?? '').replace(/\/\d{4}$/, '');
  return remainder === '' ? '' : ` CONFORME O CONTRATO N.\u00BA ${remainder}/${currentYear}`;
}

export interface InvoiceTextInput {
  /** Rows currently listed. */
  count: number;
  contractNumber: string | null | undefined;
  /** The local calendar year at the moment of building. */
  currentYear: number;
  number: string | null | undefined;
  totalCents: number;
}

/** The invoice description text of one row; "N°" of the order uses the degree sign U+00B0. */
export function invoiceText({ count, contractNumber, currentYear, number, totalCents }: InvoiceTextInput): string {
  const word = count === 1 ? 'SERVIÇO' : 'SERVIÇOS';
  return (
    `PRESTAÇÃO DE ${count} ${word} DE ENGENHARIA À CAIXA${contractClause(contractNumber, currentYear)}` +
    ` - NACIONAL / ORDEM DE SERVIÇO N\u00B0 ${number ?? ''} - VALOR OS + DESLOCAMENTO: ${formatBRL(totalCents / 100)}`
  );
}

/** "Nenhum dado encontrado para Mar/2025." */
export function noDataText(month: string): string {
  return `Nenhum dado encontrado para ${monthLabel(month)}.`;
}
