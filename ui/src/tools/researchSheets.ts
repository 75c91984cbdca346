/**
 * The research-sheet checklist: which service orders need a market-research sheet, and the marks
 * of the sheets supplied, kept in this computer's local storage only.
 */

export const RESEARCH_SHEETS_KEY = 'tarvo_fichas_pesquisa';
export const RESEARCH_SHEET_CODES: readonly string[] = ['B437', 'B438', 'A413'];

export interface ResearchSheetMark {
  osId: number;
  /** The moment of marking, ISO 8601 UTC with milliseconds. */
  dataFornecida: string;
}

export interface ToolsTypology {
  code?: string | null;
  colorHex?: string | null;
}

export interface ToolsOrder {
  id: number;
  identifierNumber?: string | null;
  customer?: string | null;
  typology?: ToolsTypology | null;
  userTypology?: ToolsTypology | null;
}

/** The typology an order shows: the user's own version when present. */
export function shownTypology(os: ToolsOrder): ToolsTypology | null {
  return os.userTypology ?? os.typology ?? null;
}

export function needsResearchSheet(os: ToolsOrder): boolean {
  const code = shownTypology(os)?.code;
  return code != null && RESEARCH_SHEET_CODES.includes(code);
}

/** The orders with a research-sheet typology in list order, narrowed by customer or identifier (ignoring case). */
export function researchSheetRows<T extends ToolsOrder>(orders: readonly T[], search: string): T[] {
  const needle = search.toLocaleLowerCase('pt-BR');
  return orders.filter(
    (os) =>
      needsResearchSheet(os) &&
      (needle === '' || [os.customer, os.identifierNumber].some((f) => (f ?? '').toLocaleLowerCase('pt-BR').includes(needle))),
  );
}

/** The stored marks; missing, not JSON or not an array reads as none. */
export function parseMarks(stored: string | null): ResearchSheetMark[] {
  if (stored === null) return [];
  try {
    const value: unknown = JSON.parse(stored);
    return Array.isArray(value) ? (value as ResearchSheetMark[]) : [];
  } catch {
    return [];
  }
}

export function isMarked(marks: readonly ResearchSheetMark[], osId: number): boolean {
  return marks.some((m) => m != null && m.osId === osId);
}

/** Unmarking removes every element with the id; marking appends one with the moment. */
export function toggleMark(marks: readonly ResearchSheetMark[], osId: number, now: Date): ResearchSheetMark[] {
  if (isMarked(marks, osId)) return marks.filter((m) => !(m != null && m.osId === osId));
  return [...marks, { osId, dataFornecida: now.toISOString() }];
}

export function readMarks(storage: Pick<Storage, 'getItem'>): ResearchSheetMark[] {
  try {
    return parseMarks(storage.getItem(RESEARCH_SHEETS_KEY));
  } catch {
    return [];
  }
}

export function writeMarks(storage: Pick<Storage, 'setItem'>, marks: readonly ResearchSheetMark[]) {
  try {
    storage.setItem(RESEARCH_SHEETS_KEY, JSON.stringify(marks));
  } catch (error) {
    console.error('[tools]', error);
  }
}
