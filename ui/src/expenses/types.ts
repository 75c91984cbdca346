/** The expense record as the API server sends it, and what the expense dialog hands over. */
import type { DecimalValue } from '../shell/records';

export interface ExpenseCategory {
  id: number;
  name: string;
}

// Type aliases rather than interfaces: the service-order service takes and gives plain records.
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
