import { describe, expect, it } from 'vitest';
import { alertLook, alertMoney, alertsToShow, type AlertEntry } from './alerts';

const entry = (
  id: number,
  deadlineStatus: string | null | undefined,
  deadline?: string | null,
  extra: Partial<AlertEntry> = {},
): AlertEntry => ({
  id,
  deadlineStatus,
  deadline,
  ...extra,
});

const ids = (entries: AlertEntry[]) => entries.map((e) => e.id);

describe('alert order and cut', () => {
  // The server answers in deadline order (the effective deadline, pushed by pauses, then the order
  // made first); the table shows that order as it comes, cut to ten. Each list below is in the
  // server's order and would change under a sort of the UI's own (by state, or by the bare deadline).
  it.each<[string, AlertEntry[], number[]]>([
    [
      'ten of twelve, the earliest deadlines',
      [
        entry(5, 'expired', '2025-03-02'),
        entry(10, 'expired', '2025-03-03'),
        entry(7, 'expired', '2025-03-04'),
        entry(3, 'expired', '2025-03-05'),
        entry(8, 'danger', '2025-03-10'),
        entry(12, 'danger', '2025-03-10'),
        entry(4, 'danger', '2025-03-11'),
        entry(1, 'warning', '2025-03-12'),
        entry(9, 'warning', '2025-03-12'),
        entry(6, 'warning', '2025-03-13'),
        entry(11, 'warning', '2025-03-14'),
        entry(2, 'warning', '2025-03-15'),
      ],
      [5, 10, 7, 3, 8, 12, 4, 1, 9, 6],
    ],
    [
      'an order marked "Vencida" after an earlier deadline still running',
      [entry(1, 'danger', '2025-03-11'), entry(2, 'expired', '2025-03-12'), entry(3, 'warning', '2025-03-13')],
      [1, 2, 3],
    ],
    [
      'the deadline pushed by pauses, not the one first set',
      [entry(2, 'warning', '2025-03-12'), entry(1, 'warning', '2025-03-01', { effectiveDeadline: '2025-03-13' })],
      [2, 1],
    ],
    [
      'a missing or unknown state where the server put it',
      [entry(1, undefined, '2025-01-01'), entry(2, 'other', '2025-01-02'), entry(3, 'expired', '2025-01-03')],
      [1, 2, 3],
    ],
  ])('shows %s in the server’s order', (_case, fromServer, shown) => {
    expect(ids(alertsToShow(fromServer))).toEqual(shown);
  });

  it('labels a missing or unknown state "Ok"', () => {
    expect(alertLook(undefined)).toEqual({ label: 'Ok', color: 'rgb(34 197 94)' });
    expect(alertLook('other')).toEqual(alertLook('ok'));
  });

  it.each([
    ['warning', 'Atenção', 'rgb(234 179 8)'],
    ['danger', 'Urgente', 'rgb(249 115 22)'],
    ['expired', 'Vencida', 'rgb(239 68 68)'],
    ['ok', 'Ok', 'rgb(34 197 94)'],
    ['constructor', 'Ok', 'rgb(34 197 94)'],
  ])('"%s" is labelled %s in %s', (state, label, color) => {
    expect(alertLook(state)).toEqual({ label, color });
  });
});

describe('alert cells', () => {
  it.each<[string, string | number | null | undefined, string]>([
    ['the number 0', 0, '-'],
    ['absent', undefined, '-'],
    ['null', null, '-'],
    ['empty', '', '-'],
    ['the text 0.00', '0.00', 'R$\u00a00,00'],
    ['decimal text', '1500.5', 'R$\u00a01.500,50'],
    ['a number', 250, 'R$\u00a0250,00'],
  ])('money %s reads %s', (_case, value, shown) => {
    expect(alertMoney(value)).toBe(shown);
  });
});
