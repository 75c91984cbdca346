/**
 * Dates as the API sends them (a bare date or a date-time) and as the screens show them: every
 * dd/MM/yyyy text of the application comes from here. The variants differ only in how much they
 * check and in what they show for a value they cannot read.
 */

export interface CalendarDate {
  year: number;
  /** 1–12 */
  month: number;
  day: number;
}

const isPresent = (text: string | null | undefined): text is string => typeof text === 'string' && text !== '';

const pad = (n: number, width: number) => String(n).padStart(width, '0');

/** Full month names, January first. */
export const MONTH_NAMES = [
  'Janeiro',
  'Fevereiro',
  'Março',
  'Abril',
  'Maio',
  'Junho',
  'Julho',
  'Agosto',
  'Setembro',
  'Outubro',
  'Novembro',
  'Dezembro',
] as const;

/** "Jan" … "Dez": the first three letters of each name. */
export const MONTH_ABBREVIATIONS = MONTH_NAMES.map((name) => name.slice(0, 3));

/** dd/MM/yyyy of a calendar date. */
export function dayMonthYear({ year, month, day }: CalendarDate): string {
  return `${pad(day, 2)}/${pad(month, 2)}/${pad(year, 4)}`;
}

/** YYYY-MM-DD of a calendar date. */
export function isoDate({ year, month, day }: CalendarDate): string {
  return `${pad(year, 4)}-${pad(month, 2)}-${pad(day, 2)}`;
}

export function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/**
 * The calendar date of a date or date-time text: its first 10 characters, as written, with no
 * time-zone shift (2024-03-05T00:00:00.000Z is the 5th everywhere). Null when the three parts
 * are not numbers.
 */
export function calendarDate(value: string | null | undefined): CalendarDate | null {
  if (!isPresent(value)) return null;
  const parts = value.slice(0, 10).split('-');
  if (parts.length !== 3 || !parts.every((p) => /^\d+$/.test(p))) return null;
  const [year, month, day] = parts.map(Number) as [number, number, number];
  return { year, month, day };
}

/** A text that begins "YYYY-MM-DD" naming a day that exists (no 30 February), or null. */
export function realCalendarDate(text: string | null | undefined): CalendarDate | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text ?? '');
  if (!m) return null;
  const year = Number(m[1]);
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return { year, month, day };
}

/** A service order's or an expense's date: dd/MM/yyyy of the first 10 characters, or "-". */
export function formatOSDate(value: string | null | undefined): string {
  const d = calendarDate(value);
  return d ? dayMonthYear(d) : '-';
}

/** A picked date: dd/MM/yyyy of a real day, or "" (the picker shows its placeholder instead). */
export function formatPickedDate(text: string | null | undefined): string {
  const d = realCalendarDate(text);
  return d ? dayMonthYear(d) : '';
}

/**
 * A route's day: the text before any "T" read as a real calendar date (an ISO instant at
 * midnight UTC keeps its own day in every time zone); unreadable text is shown raw, none as "".
 */
export function formatRouteDate(text: string | null | undefined): string {
  if (!text) return '';
  const day = text.split('T')[0]!;
  const d = /^\d{4}-\d{2}-\d{2}$/.test(day) ? realCalendarDate(day) : null;
  return d ? dayMonthYear(d) : text;
}

/**
 * A moment's local day: a bare date is a calendar day and shown as it is; a date-time is first
 * brought to the user's time zone. "-" when there is none or it cannot be read.
 */
export function formatInstantDate(value: string | null | undefined): string {
  if (!value) return '-';
  const bare = /^\d{4}-\d{2}-\d{2}$/.test(value) ? calendarDate(value) : null;
  if (bare) return dayMonthYear(bare);
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '-';
  return dayMonthYear({ year: date.getFullYear(), month: date.getMonth() + 1, day: date.getDate() });
}

/** Today's calendar date in the user's own time zone, as YYYY-MM-DD. */
export function localToday(now: Date = new Date()): string {
  return isoDate({ year: now.getFullYear(), month: now.getMonth() + 1, day: now.getDate() });
}
