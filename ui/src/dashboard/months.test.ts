import { describe, expect, it } from 'vitest';
import { monthLabel } from '../shell/format';
import { addMonths, currentMonth, monthChoices, nextMonth, previousMonth, yearAndMonth } from './months';

describe('month navigation', () => {
  it.each([
    ['2025-01', '2024-12', '2025-02'],
    ['2024-12', '2024-11', '2025-01'],
    ['2025-06', '2025-05', '2025-07'],
    ['0001-01', '0000-12', '0001-02'],
  ])('around %s: previous %s, next %s', (month, before, after) => {
    expect(previousMonth(month)).toBe(before);
    expect(nextMonth(month)).toBe(after);
    expect(nextMonth(previousMonth(month))).toBe(month);
  });

  it('gives the requests the year and a month from 1 to 12', () => {
    expect(yearAndMonth('2024-12')).toEqual({ year: 2024, month: 12 });
    expect(yearAndMonth('2025-01')).toEqual({ year: 2025, month: 1 });
    expect(addMonths('2025-03', -15)).toBe('2023-12');
  });

  it('starts at the month of the local clock', () => {
    expect(currentMonth(new Date(2025, 0, 31, 23, 59))).toBe('2025-01');
    expect(currentMonth(new Date(2024, 11, 1, 0, 0))).toBe('2024-12');
  });
});

describe('the 24 months to choose from', () => {
  it.each([
    // The 31st, in months next to shorter ones, and around the turn of the year.
    [new Date(2025, 0, 31), '2024-02', '2026-01'],
    [new Date(2025, 2, 31), '2024-04', '2026-03'],
    [new Date(2024, 11, 31, 23, 30), '2024-01', '2025-12'],
    [new Date(2024, 1, 29), '2023-03', '2025-02'],
  ])('on %s run from %s to %s, one each, oldest first', (now, first, last) => {
    const months = monthChoices(now);
    expect(months).toHaveLength(24);
    expect(new Set(months).size).toBe(24);
    expect(months[0]).toBe(first);
    expect(months[11]).toBe(currentMonth(now));
    expect(months[23]).toBe(last);
    for (let i = 1; i < months.length; i++) expect(months[i]).toBe(nextMonth(months[i - 1]!));
  });

  it('are labelled the shared way', () => {
    expect(
      monthChoices(new Date(2025, 2, 10))
        .slice(9, 12)
        .map(monthLabel),
    ).toEqual(['Jan/2025', 'Fev/2025', 'Mar/2025']);
  });
});
