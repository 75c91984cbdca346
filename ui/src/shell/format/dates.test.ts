import { describe, expect, it } from 'vitest';
import { formatInstantDate, formatOSDate, formatPickedDate, formatRouteDate, MONTH_ABBREVIATIONS, realCalendarDate } from './dates';
import { inTimeZone, TIME_ZONES } from './timeZone.test-support';

describe('the dd/MM/yyyy family', () => {
  // value, order/expense date, picked date, route day, local day of a moment
  it.each([
    ['2025-03-09', '09/03/2025', '09/03/2025', '09/03/2025', '09/03/2025'],
    ['2024-02-29', '29/02/2024', '29/02/2024', '29/02/2024', '29/02/2024'],
    ['2025-02-29', '29/02/2025', '', '2025-02-29', '29/02/2025'],
    ['2025-13-01', '01/13/2025', '', '2025-13-01', '01/13/2025'],
    ['2025-03-07T00:00:00.000Z', '07/03/2025', '07/03/2025', '07/03/2025', null],
    ['2025-3-7', '07/03/2025', '', '2025-3-7', '07/03/2025'],
    ['09/03/2025', '-', '', '09/03/2025', null],
    ['ontem', '-', '', 'ontem', '-'],
    ['', '-', '', '', '-'],
    [null, '-', '', '', '-'],
  ])('%j', (value, os, picked, route, instant) => {
    for (const zone of TIME_ZONES) {
      inTimeZone(zone, () => {
        expect(formatOSDate(value), zone).toBe(os);
        expect(formatPickedDate(value), zone).toBe(picked);
        expect(formatRouteDate(value), zone).toBe(route);
        if (instant !== null) expect(formatInstantDate(value), zone).toBe(instant);
      });
    }
  });

  it('brings a moment to the local day before showing it', () => {
    inTimeZone('America/Sao_Paulo', () => expect(formatInstantDate('2025-03-05T01:00:00Z')).toBe('04/03/2025'));
    inTimeZone('Asia/Tokyo', () => expect(formatInstantDate('2025-03-05T20:00:00Z')).toBe('06/03/2025'));
  });

  it('reads a real day only', () => {
    expect(realCalendarDate('2024-02-29T10:00')).toEqual({ year: 2024, month: 2, day: 29 });
    expect(realCalendarDate('2023-02-29')).toBeNull();
    expect(realCalendarDate('2023-04-31')).toBeNull();
    expect(realCalendarDate('2023-04-00')).toBeNull();
  });

  it('abbreviates the months by their first three letters', () => {
    expect(MONTH_ABBREVIATIONS).toEqual(['Jan', 'Fev', 'Mar', 'Abr', 'Mai', 'Jun', 'Jul', 'Ago', 'Set', 'Out', 'Nov', 'Dez']);
  });
});
