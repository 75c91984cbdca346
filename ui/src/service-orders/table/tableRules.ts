/** The table view's rules that do not need a screen: stored values searched, the footer, the "Prazo" cell. */
import { formatOSDate } from '../../shell/format';
import type { DecimalValue, ServiceOrder } from '../../shell/records';

export const PAGE_SIZE = 10;

const text = (v: DecimalValue | null | undefined): string => (v === null || v === undefined ? '' : String(v));

/**
 * The stored value of each searchable column (decimal text with a point, dates as sent), so that
 * searching for 1500 finds a value of 1500.00 that is shown as R$ 1.500,00.
 */
export const SEARCHED_VALUES = {
  identifierNumber: (os: ServiceOrder) => text(os.identifierNumber),
  number: (os: ServiceOrder) => text(os.number),
  status: (os: ServiceOrder) => text(os.status),
  addressLine1: (os: ServiceOrder) => text(os.customerAddress?.addressLine1),
  addressNumber: (os: ServiceOrder) => text(os.customerAddress?.number),
  neighborhood: (os: ServiceOrder) => text(os.customerAddress?.neighborhood),
  city: (os: ServiceOrder) => text(os.customerAddress?.city),
  state: (os: ServiceOrder) => text(os.customerAddress?.state),
  zipCode: (os: ServiceOrder) => text(os.customerAddress?.zipCode),
  value: (os: ServiceOrder) => text(os.value),
  offsetValue: (os: ServiceOrder) => text(os.offsetValue),
  receiveDate: (os: ServiceOrder) => text(os.receiveDate),
  deadline: (os: ServiceOrder) => text(os.effectiveDeadline || os.deadline),
} as const;

export type SearchedColumn = keyof typeof SEARCHED_VALUES;

export function isSearchedColumn(id: string): id is SearchedColumn {
  return Object.prototype.hasOwnProperty.call(SEARCHED_VALUES, id);
}

/** Whether a stored value holds the search text, ignoring case. */
export function matchesSearch(value: unknown, search: string): boolean {
  return String(value ?? '')
    .toLocaleLowerCase('pt-BR')
    .includes(search.toLocaleLowerCase('pt-BR'));
}

/**
 * "Mostrando {first} a {last} de {total} OS(s)". With no row at all it reads 0 a 0 rather than
 * 1 a 0.
 */
export function showingText(pageIndex: number, total: number, pageSize: number = PAGE_SIZE): string {
  const first = total === 0 ? 0 : pageSize * pageIndex + 1;
  const last = Math.min(pageSize * (pageIndex + 1), total);
  return `Mostrando ${first} a ${last} de ${total} OS(s)`;
}

/** "Pagina {page} de {pages}"; an empty table still has its one page. */
export function pageText(pageIndex: number, pageCount: number): string {
  return `Pagina ${pageIndex + 1} de ${Math.max(pageCount, 1)}`;
}

/** The "Prazo" cell: the effective deadline, or the deadline, and whether it was adjusted. */
export function deadlineCell(os: Pick<ServiceOrder, 'deadline' | 'effectiveDeadline'>): { text: string; adjusted: boolean } {
  const effective = os.effectiveDeadline || null;
  return {
    text: formatOSDate(effective ?? os.deadline),
    adjusted: effective !== null && formatOSDate(effective) !== formatOSDate(os.deadline),
  };
}
