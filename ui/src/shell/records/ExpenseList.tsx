import { Pencil, Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import { formatOSDate } from '../format';
import { expenseAmount, expensesTotal, type Expense } from './expense';

export interface ExpenseListProps {
  /** The section's accessible name. */
  label: string;
  heading: ReactNode;
  emptyText: string;
  expenses: readonly Expense[];
  /** What follows the date on the second line (" (via Rota)", " • OS 12"), or nothing. */
  detail?(expense: Expense): string;
  /** Whether the row offers its edit and delete buttons. */
  canChange(expense: Expense): boolean;
  onEdit(expense: Expense): void;
  onRemove(expense: Expense): void;
}

/**
 * A list of expenses, the same for a service order and a route: one row per expense in the list's
 * order (name; category, date and detail; description; amount and buttons), and the total.
 */
export function ExpenseList({ label, heading, emptyText, expenses, detail, canChange, onEdit, onRemove }: ExpenseListProps) {
  return (
    <section aria-label={label} className="flex flex-col gap-2">
      <h3 className="flex items-center gap-2 text-sm font-semibold">{heading}</h3>
      {expenses.length === 0 ? (
        <p className="rounded-md border p-4 text-center text-sm text-muted-foreground">{emptyText}</p>
      ) : (
        <ul className="flex flex-col divide-y rounded-md border">
          {expenses.map((expense) => (
            <li key={expense.id} className="flex items-start justify-between gap-3 p-3" data-expense-id={expense.id}>
              <div className="min-w-0">
                <p className="font-medium">{expense.name}</p>
                <p className="text-xs text-muted-foreground">
                  {expense.category?.name || 'Sem categoria'} • {formatOSDate(expense.expenseDate)}
                  {detail?.(expense)}
                </p>
                {expense.description && <p className="text-xs whitespace-pre-line text-muted-foreground">{expense.description}</p>}
              </div>
              <div className="flex shrink-0 items-center gap-1">
                <span className="font-semibold" data-field="amount">
                  {expenseAmount(expense)}
                </span>
                {canChange(expense) && (
                  <>
                    <button
                      type="button"
                      aria-label="Editar despesa"
                      className="inline-flex size-8 items-center justify-center rounded-md hover:bg-accent"
                      onClick={() => onEdit(expense)}
                    >
                      <Pencil className="size-4" aria-hidden />
                    </button>
                    <button
                      type="button"
                      aria-label="Remover despesa"
                      className="inline-flex size-8 items-center justify-center rounded-md text-red-600 hover:bg-accent"
                      onClick={() => onRemove(expense)}
                    >
                      <Trash2 className="size-4" aria-hidden />
                    </button>
                  </>
                )}
              </div>
            </li>
          ))}
          <li className="flex items-center justify-between p-3 font-semibold">
            <span>Total de Despesas</span>
            <span data-testid="expenses-total" data-field="expenses-total">
              {expensesTotal(expenses)}
            </span>
          </li>
        </ul>
      )}
    </section>
  );
}
