/** The expense record as the API server sends it, and what the expense dialog hands over. */

export interface ExpenseCategory {
  id: number;
  name: string;
}

export type { Expense } from '../shell/records';

/** A new or changed expense, as the dialog hands it to its caller. */
export type ExpensePayload = {
  name: string;
  /** null when left empty. */
  description: string | null;
  categoryId: number;
  /** YYYY-MM-DD */
  expenseDate: string;
  /** Decimal text with a point (45.00). */
  amountSpent: string;
  currency: 'BRL';
};
