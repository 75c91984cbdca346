import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { parseDecimal, toCents, toShortestText, type Decimal } from '../format';
import { expenseAmount, expensesTotal } from './expense';
import { cardTotal, detailsTotal, invoicingTotal, type OrderAmounts } from './money';

const NBSP = '\u00a0';

type Case = OrderAmounts & { case: string };
const table = JSON.parse(readFileSync(resolve(process.cwd(), '../testdata/order-totals.json'), 'utf8')) as {
  invoicing: (Case & { total: string })[];
  shown: (Case & { details: string | null; card: string })[];
};

/** Amounts compare by value: 1750.5 and 1750.50 are the same total. */
const amount = (d: Decimal | null) => (d === null ? null : toShortestText(d));
const expected = (text: string | null) => (text === null ? null : amount(parseDecimal(text)));

describe('the shared table of order totals', () => {
  it.each(table.invoicing)('invoicing: $case', (c) => {
    expect(amount(invoicingTotal(c))).toBe(expected(c.total));
  });

  it.each(table.shown)('details and board card: $case', (c) => {
    expect(amount(detailsTotal(c))).toBe(expected(c.details));
    expect(amount(cardTotal(c))).toBe(expected(c.card));
  });
});

describe('whole centavos', () => {
  it.each([
    ['350', 35000],
    ['0.1', 10],
    ['0.125', 13],
    ['0.124', 12],
    ['-2.005', -201],
    ['999999999999.99', 99999999999999],
  ])('%s is %i centavos', (text, cents) => {
    expect(toCents(parseDecimal(text)!)).toBe(cents);
  });
});

describe('expense amounts and total', () => {
  it.each([
    [[], `R$${NBSP}0,00`],
    [['0.10', '0.20'], `R$${NBSP}0,30`],
    [['1234.5', 250, '0.01'], `R$${NBSP}1.484,51`],
    [['0.1', '0.2', '0.3'], `R$${NBSP}0,60`],
    [['1500.00', null, ''], `R$${NBSP}1.500,00`],
  ])('the total of %j reads %s', (amounts, total) => {
    expect(expensesTotal(amounts.map((amountSpent) => ({ amountSpent })))).toBe(total);
  });

  it('writes one amount in the pt-BR currency form with two decimals', () => {
    expect(expenseAmount({ amountSpent: '1234.5' })).toBe(`R$${NBSP}1.234,50`);
    expect(expenseAmount({ amountSpent: 45 })).toBe(`R$${NBSP}45,00`);
  });
});
