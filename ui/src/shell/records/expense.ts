/** The expense record that service orders and routes both list, and what their lists add up to. */
import { addDecimals, formatBRL, parseDecimal, toShortestText, ZERO, type Decimal } from '../format';
import type { DecimalValue } from './serviceOrder';

// Type aliases rather than interfaces: the services take and give plain records.
export type Expense = {
  id: number;
  name: string;
  description?: string | null;
  categoryId?: number | null;
  /** The category as sent back, for display. */
  category?: { id?: number | null; name?: string | null } | null;
  /** Date or date-time; its first 10 characters are the calendar date. */
  expenseDate?: string | null;
  /** Decimal text in reais (1234.56); a plain number is read the same way. */
  amountSpent?: DecimalValue | null;
  currency?: string | null;
  /** Set when the expense was recorded on a route. */
  routeId?: number | null;
  serviceOrderId?: number | null;
};

/** The exact sum of the amounts; an unreadable amount adds nothing. */
export function expensesSum(expenses: readonly Pick<Expense, 'amountSpent'>[]): Decimal {
  return expenses.reduce((acc, e) => addDecimals(acc, parseDecimal(e.amountSpent) ?? ZERO), ZERO);
}

/** The sum of the listed amounts in the pt-BR currency form. */
export function expensesTotal(expenses: readonly Pick<Expense, 'amountSpent'>[]): string {
  return formatBRL(toShortestText(expensesSum(expenses)));
}

/** One amount in the pt-BR currency form; an unreadable one reads as zero. */
export function expenseAmount(expense: Pick<Expense, 'amountSpent'>): string {
  const amount = parseDecimal(expense.amountSpent);
  return formatBRL(amount ? toShortestText(amount) : 0);
}
