import { describe, expect, it } from 'vitest';
import { inTimeZone, TIME_ZONES } from '../shell/format/timeZone.test-support';
import {
  amountInput,
  canSaveExpense,
  expenseFormValues,
  expensePayload,
  valuesAfterSavingNew,
  type ExpenseFormValues,
} from './expenseForm';
import type { Expense } from './types';

const NOW = new Date(2025, 2, 14, 23, 30); // local time, late in the day

/** Typing one key after the other into "Valor": each change masks the field's whole text. */
function typeAmount(keys: string): ExpenseFormValues['amountText'][] {
  const shown: string[] = [];
  let text = '';
  for (const key of keys) {
    text = amountInput(text + key).amountText;
    shown.push(text);
  }
  return shown;
}

describe('"Valor"', () => {
  it.each([
    ['4500', ['0,04', '0,45', '4,50', '45,00'], '45.00'],
    ['12345', ['0,01', '0,12', '1,23', '12,34', '123,45'], '123.45'],
    ['123456', ['0,01', '0,12', '1,23', '12,34', '123,45', '1.234,56'], '1234.56'],
    ['0005', ['0,00', '0,00', '0,00', '0,05'], '0.05'],
  ])('typing %s shows %j and keeps %s', (keys, shown, kept) => {
    expect(typeAmount(keys)).toEqual(shown);
    expect(amountInput(shown.at(-1)!).amountDecimal).toBe(kept);
  });

  it('takes out what is not a digit and empties with the last digit', () => {
    expect(amountInput('R$ 1a2,3')).toEqual({ amountText: '1,23', amountDecimal: '1.23' });
    expect(amountInput('')).toEqual({ amountText: '', amountDecimal: '' });
    expect(amountInput('abc')).toEqual({ amountText: '', amountDecimal: '' });
  });
});

describe('starting values', () => {
  it('a new expense starts empty on today’s local date', () => {
    expect(expenseFormValues(null, NOW)).toEqual({
      name: '',
      description: '',
      categoryId: '',
      expenseDate: '2025-03-14',
      amountText: '',
      amountDecimal: '',
    });
  });

  it.each(TIME_ZONES)('an existing expense opens on its calendar date in %s', (zone) => {
    const expense: Expense = {
      id: 1,
      name: 'Pedágio',
      description: null,
      categoryId: 2,
      expenseDate: '2024-05-10T00:00:00.000Z',
      amountSpent: '1234.5',
    };
    inTimeZone(zone, () => {
      expect(expenseFormValues(expense, NOW)).toEqual({
        name: 'Pedágio',
        description: '',
        categoryId: '2',
        expenseDate: '2024-05-10',
        amountText: '1.234,50',
        amountDecimal: '1234.5',
      });
    });
  });

  it.each([
    ['no date', { expenseDate: null }, { expenseDate: '2025-03-14' }],
    ['an unreadable date', { expenseDate: 'ontem' }, { expenseDate: '2025-03-14' }],
    ['the category only as a record', { categoryId: undefined, category: { id: 5, name: 'Hospedagem' } }, { categoryId: '5' }],
    ['a numeric amount', { amountSpent: 45 }, { amountText: '45,00', amountDecimal: '45' }],
    ['an amount with three decimals', { amountSpent: '0.125' }, { amountText: '0,125', amountDecimal: '0.125' }],
  ])('an existing expense with %s', (_case, fields, expected) => {
    const expense: Expense = { id: 1, name: 'X', categoryId: 1, expenseDate: '2025-01-02', amountSpent: '1.00', ...fields };
    expect(expenseFormValues(expense, NOW)).toMatchObject(expected);
  });
});

describe('saving', () => {
  const ready: ExpenseFormValues = {
    name: 'Gasolina',
    description: '',
    categoryId: '1',
    expenseDate: '2025-03-12',
    amountText: '45,00',
    amountDecimal: '45.00',
  };

  it.each([
    ['everything filled in', {}, false, true],
    ['the caller’s save pending', {}, true, false],
    ['no name', { name: '' }, false, false],
    ['a name of blanks', { name: '   ' }, false, false],
    ['no category', { categoryId: '' }, false, false],
    ['no amount', { amountText: '', amountDecimal: '' }, false, false],
    ['a zero amount', { amountText: '0,00', amountDecimal: '0.00' }, false, false],
    ['an emptied date', { expenseDate: '' }, false, false],
    ['no description', { description: '' }, false, true],
  ])('with %s the save button is enabled: %s', (_case, patch, pending, enabled) => {
    expect(canSaveExpense({ ...ready, ...patch }, pending)).toBe(enabled);
  });

  it('hands over the payload: the category as a number, an empty description as null, BRL', () => {
    expect(expensePayload(ready)).toEqual({
      name: 'Gasolina',
      description: null,
      categoryId: 1,
      expenseDate: '2025-03-12',
      amountSpent: '45.00',
      currency: 'BRL',
    });
    expect(expensePayload({ ...ready, description: 'Ida e volta' }).description).toBe('Ida e volta');
  });

  it('starts over after a new expense, keeping only the date', () => {
    expect(valuesAfterSavingNew({ ...ready, description: 'x' })).toEqual({
      name: '',
      description: '',
      categoryId: '',
      expenseDate: '2025-03-12',
      amountText: '',
      amountDecimal: '',
    });
  });
});
