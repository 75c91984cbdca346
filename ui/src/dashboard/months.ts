/** The dashboard's selected month ("YYYY-MM"): stepping, the request's numbers and the 24 to choose from. */

const pad = (n: number) => String(n).padStart(2, '0');

/** Months counted from January of year 0, so stepping across a year is plain arithmetic. */
function indexOf(month: string): number {
  const match = /^(\d{4})-(\d{2})$/.exec(month);
  if (!match) throw new RangeError(`not a month: ${month}`);
  return Number(match[1]) * 12 + Number(match[2]) - 1;
}

function monthAt(index: number): string {
  return `${String(Math.floor(index / 12)).padStart(4, '0')}-${pad((index % 12) + 1)}`;
}

/** The month of the computer's clock. */
export function currentMonth(now: Date = new Date()): string {
  return `${String(now.getFullYear()).padStart(4, '0')}-${pad(now.getMonth() + 1)}`;
}

export function addMonths(month: string, delta: number): string {
  return monthAt(indexOf(month) + delta);
}

export const previousMonth = (month: string) => addMonths(month, -1);
export const nextMonth = (month: string) => addMonths(month, 1);

/** The numbers the requests take: `month` from 1 to 12. */
export function yearAndMonth(month: string): { year: number; month: number } {
  const index = indexOf(month);
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}

/**
 * The months to choose from: 11 before the clock's month to 12 after it, oldest first. Built
 * from the month itself, never by adding days, so the 31st of a month lists 24 different ones.
 */
export function monthChoices(now: Date = new Date()): string[] {
  const base = indexOf(currentMonth(now));
  return Array.from({ length: 24 }, (_, i) => monthAt(base - 11 + i));
}
