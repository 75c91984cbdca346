/** Calendar arithmetic of the date picker, on plain calendar dates (no time zone ever applies). */
import { daysInMonth, isoDate, MONTH_NAMES, type CalendarDate } from '../format';

export interface CalendarDay extends CalendarDate {
  /** YYYY-MM-DD */
  iso: string;
  /** False for the days of the neighbouring months that fill the first and last week. */
  inMonth: boolean;
}

export const WEEKDAY_HEADERS = ['Dom', 'Seg', 'Ter', 'Qua', 'Qui', 'Sex', 'Sáb'] as const;

/** "Março de 2025" */
export function monthTitle(year: number, month: number): string {
  return `${MONTH_NAMES[month - 1] ?? ''} de ${year}`;
}

export function addMonths(year: number, month: number, delta: number): { year: number; month: number } {
  const index = year * 12 + (month - 1) + delta;
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}

/** The weeks shown for a month: from the Sunday on or before its first day to the Saturday on or after its last. */
export function calendarWeeks(year: number, month: number): CalendarDay[][] {
  const first = new Date(Date.UTC(year, month - 1, 1));
  const last = new Date(Date.UTC(year, month - 1, daysInMonth(year, month)));
  const start = new Date(first);
  start.setUTCDate(first.getUTCDate() - first.getUTCDay());
  const end = new Date(last);
  end.setUTCDate(last.getUTCDate() + (6 - last.getUTCDay()));

  const weeks: CalendarDay[][] = [];
  for (const d = start; d <= end; d.setUTCDate(d.getUTCDate() + 1)) {
    if (d.getUTCDay() === 0) weeks.push([]);
    const date = { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate() };
    weeks[weeks.length - 1]!.push({ ...date, iso: isoDate(date), inMonth: date.month === month && date.year === year });
  }
  return weeks;
}

/** Today in the user's own calendar. */
export function today(now: Date = new Date()): CalendarDate {
  return { year: now.getFullYear(), month: now.getMonth() + 1, day: now.getDate() };
}
