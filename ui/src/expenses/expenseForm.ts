/** The expense dialog's rules: its starting values, the money field, when it may save, and what it hands over. */
import { calendarDate, localToday, maskMoneyEdit, moneyToDecimal, parseDecimal, toBrazilianText, toShortestText } from '../shell/format';
import type { Expense, ExpensePayload } from './types';

export interface ExpenseFormValues {
  name: string;
  description: string;
  /** The chosen category's id as the drop-down holds it; "" for none. */
  categoryId: string;
  /** YYYY-MM-DD, as the date field holds it. */
  expenseDate: string;
  /** What "Valor" shows (1.234,50). */
  amountText: string;
  /** The amount as decimal text (1234.50); "" for none. */
  amountDecimal: string;
}

const pad = (n: number, width: number) => String(n).padStart(width, '0');

/** The calendar date of a date or date-time text as YYYY-MM-DD (no time-zone shift), or null. */
export function isoCalendarDate(value: string | null | undefined): string | null {
  const d = calendarDate(value);
  return d ? `${pad(d.year, 4)}-${pad(d.month, 2)}-${pad(d.day, 2)}` : null;
}

/** An existing expense's values, or a new one's: all empty but today's local date. */
export function expenseFormValues(expense: Expense | null | undefined, now: Date = new Date()): ExpenseFormValues {
  const today = localToday(now);
  if (!expense) return { name: '', description: '', categoryId: '', expenseDate: today, amountText: '', amountDecimal: '' };
  const amount = parseDecimal(expense.amountSpent);
  const categoryId = expense.categoryId ?? expense.category?.id;
  return {
    name: expense.name ?? '',
    description: expense.description ?? '',
    categoryId: categoryId === null || categoryId === undefined ? '' : String(categoryId),
    expenseDate: isoCalendarDate(expense.expenseDate) ?? today,
    amountText: amount ? toBrazilianText(amount) : '',
    amountDecimal: amount ? toShortestText(amount) : '',
  };
}

/** "Valor" after a change (`erasing`: by a deletion): the masked text shown and the decimal text kept. */
export function amountInput(typed: string, erasing = false): Pick<ExpenseFormValues, 'amountText' | 'amountDecimal'> {
  const amountText = maskMoneyEdit(typed, erasing);
  return { amountText, amountDecimal: moneyToDecimal(amountText) };
}

function positive(decimal: string): boolean {
  const d = parseDecimal(decimal);
  return d !== null && !d.negative && d.digits > 0n;
}

/**
 * Whether "Salvar"/"Atualizar" is enabled: not while the caller's save is pending, and only with a
 * name, a category and an amount. An empty date or a zero amount would only be refused by the
 * server after the dialog closed (losing what was typed), so they keep the button disabled too.
 */
export function canSaveExpense(values: ExpenseFormValues, pending: boolean): boolean {
  return (
    !pending &&
    values.name.trim() !== '' &&
    values.categoryId !== '' &&
    positive(values.amountDecimal) &&
    isoCalendarDate(values.expenseDate) !== null
  );
}

export function expensePayload(values: ExpenseFormValues): ExpensePayload {
  return {
    name: values.name,
    description: values.description === '' ? null : values.description,
    categoryId: Number(values.categoryId),
    expenseDate: values.expenseDate,
    amountSpent: values.amountDecimal,
    currency: 'BRL',
  };
}

/** After saving a new expense the dialog starts over, keeping only the date. */
export function valuesAfterSavingNew(values: ExpenseFormValues): ExpenseFormValues {
  return { ...values, name: '', description: '', categoryId: '', amountText: '', amountDecimal: '' };
}
