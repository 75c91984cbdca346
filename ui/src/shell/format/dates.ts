/** Dates as the API sends them (a bare date or a date-time) and as the screens show them. */

const isPresent = (text: string | null | undefined): text is string => typeof text === 'string' && text !== '';

const pad = (n: number, width: number) => String(n).padStart(width, '0');

/**
 * The calendar date of a date or date-time text: its first 10 characters, as written, with no
 * time-zone shift (2024-03-05T00:00:00.000Z is the 5th everywhere). Null when the three parts
 * are not numbers.
 */
export function calendarDate(value: string | null | undefined): { year: number; month: number; day: number } | null {
  if (!isPresent(value)) return null;
  const parts = value.slice(0, 10).split('-');
  if (parts.length !== 3 || !parts.every((p) => /^\d+$/.test(p))) return null;
  const [year, month, day] = parts.map(Number) as [number, number, number];
  return { year, month, day };
}

/** dd/MM/yyyy, or "-". */
export function formatOSDate(value: string | null | undefined): string {
  const d = calendarDate(value);
  return d ? `${pad(d.day, 2)}/${pad(d.month, 2)}/${pad(d.year, 4)}` : '-';
}

/** Today's calendar date in the user's own time zone, as YYYY-MM-DD. */
export function localToday(now: Date = new Date()): string {
  return `${pad(now.getFullYear(), 4)}-${pad(now.getMonth() + 1, 2)}-${pad(now.getDate(), 2)}`;
}
