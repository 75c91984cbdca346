/**
 * A service order's expenses in its details view: the "Despesas da OS" section, and the dialogs
 * that add, change and remove them. Expenses recorded on a route are listed and counted here but
 * changed from the route.
 */
import { Pencil, Receipt, Trash2 } from 'lucide-react';
import { useCallback, useState } from 'react';
import { ConfirmDialog, Tip } from '../shell/controls';
import { toast } from '../shell/toasts';
import { formatOSDate } from '../shell/format';
import { ExpenseDialog } from './ExpenseDialog';
import { expenseAmount, expensesTotal } from './expenseForm';
import type { OSExpensesSlot } from '../shell/records';
import { useAddOSExpense, useDeleteExpense, useOSExpenses, useUpdateExpense } from './hooks';
import type { Expense, ExpensePayload } from './types';
import { failureMessage } from '../shell/api';

// A refusal without the server's words still says what failed.
const errorText = failureMessage;

/** The dialogs' state and the changes behind them, for one service order. */
export function useOSExpenseEditor(osId: number | null) {
  const [dialog, setDialog] = useState<{ open: boolean; expense: Expense | null }>({ open: false, expense: null });
  const [removing, setRemoving] = useState<Expense | null>(null);
  const add = useAddOSExpense();
  const update = useUpdateExpense();
  const remove = useDeleteExpense();

  const openNew = useCallback(() => setDialog({ open: true, expense: null }), []);
  const openEdit = useCallback((expense: Expense) => setDialog({ open: true, expense }), []);
  const close = useCallback(() => setDialog({ open: false, expense: null }), []);

  const save = (payload: ExpensePayload) => {
    const editing = dialog.expense;
    if (editing) {
      update.mutateAsync({ id: editing.id, payload }).then(
        () => toast.success('Despesa atualizada com sucesso!'),
        (error: unknown) => toast.error(errorText(error, 'Erro ao atualizar despesa')),
      );
    } else if (osId !== null) {
      add.mutateAsync({ osId, payload }).then(
        () => toast.success('Despesa adicionada com sucesso!'),
        (error: unknown) => toast.error(errorText(error, 'Erro ao adicionar despesa')),
      );
    }
  };

  const confirmRemove = async () => {
    if (!removing) return;
    try {
      await remove.mutateAsync(removing.id);
    } catch (error) {
      // The confirmation stays open, so the user can try again.
      toast.error(errorText(error, 'Erro ao remover despesa'));
      return;
    }
    toast.success('Despesa removida com sucesso!');
    setRemoving(null);
  };

  return {
    openNew,
    openEdit,
    askRemove: setRemoving,
    dialogs: (
      <>
        <ExpenseDialog
          open={dialog.open}
          expense={dialog.expense}
          pending={add.isPending || update.isPending}
          onClose={close}
          onSave={save}
        />
        <ConfirmDialog
          open={removing !== null}
          onOpenChange={(open) => {
            if (!open) setRemoving(null);
          }}
          title="Remover Despesa"
          description="Tem certeza que deseja remover esta despesa? Esta ação não pode ser desfeita."
          cancelText="Cancelar"
          confirmText="Remover"
          destructive
          isLoading={remove.isPending}
          onConfirm={() => void confirmRemove()}
        />
      </>
    ),
  };
}

export interface OSExpensesSectionProps {
  expenses: readonly Expense[];
  onEdit(expense: Expense): void;
  onRemove(expense: Expense): void;
}

/** "Despesas da OS": one row per expense, in the list's order, and their total. */
export function OSExpensesSection({ expenses, onEdit, onRemove }: OSExpensesSectionProps) {
  return (
    <section aria-label="Despesas da OS" className="flex flex-col gap-2">
      <h3 className="flex items-center gap-2 text-sm font-semibold">
        <Receipt className="size-4" aria-hidden />
        Despesas da OS
      </h3>
      {expenses.length === 0 ? (
        <p className="rounded-md border p-4 text-center text-sm text-muted-foreground">Nenhuma despesa cadastrada para esta OS.</p>
      ) : (
        <ul className="flex flex-col divide-y rounded-md border">
          {expenses.map((expense) => (
            <li key={expense.id} className="flex items-start justify-between gap-3 p-3" data-expense-id={expense.id}>
              <div className="min-w-0">
                <p className="font-medium">{expense.name}</p>
                <p className="text-xs text-muted-foreground">
                  {expense.category?.name || 'Sem categoria'} • {formatOSDate(expense.expenseDate)}
                  {expense.routeId !== null && expense.routeId !== undefined && ' (via Rota)'}
                </p>
                {expense.description && <p className="text-xs whitespace-pre-line text-muted-foreground">{expense.description}</p>}
              </div>
              <div className="flex shrink-0 items-center gap-1">
                <span className="font-semibold">{expenseAmount(expense)}</span>
                {(expense.routeId === null || expense.routeId === undefined) && (
                  <>
                    <Tip label="Editar despesa">
                      <button
                        type="button"
                        aria-label="Editar despesa"
                        className="inline-flex size-8 items-center justify-center rounded-md hover:bg-accent"
                        onClick={() => onEdit(expense)}
                      >
                        <Pencil className="size-4" aria-hidden />
                      </button>
                    </Tip>
                    <Tip label="Remover despesa">
                      <button
                        type="button"
                        aria-label="Remover despesa"
                        className="inline-flex size-8 items-center justify-center rounded-md text-red-600 hover:bg-accent"
                        onClick={() => onRemove(expense)}
                      >
                        <Trash2 className="size-4" aria-hidden />
                      </button>
                    </Tip>
                  </>
                )}
              </div>
            </li>
          ))}
          <li className="flex items-center justify-between p-3 font-semibold">
            <span>Total de Despesas</span>
            <span data-testid="expenses-total">{expensesTotal(expenses)}</span>
          </li>
        </ul>
      )}
    </section>
  );
}

/** A service order's expense parts for its details view, with the dialogs that change them. */
export const OSExpensesPanel: OSExpensesSlot = ({ osId, open, children }) => {
  const expenses = useOSExpenses(open ? osId : null);
  const editor = useOSExpenseEditor(osId);
  return (
    <>
      {children({
        openNew: editor.openNew,
        section: <OSExpensesSection expenses={expenses.data ?? []} onEdit={editor.openEdit} onRemove={editor.askRemove} />,
      })}
      {editor.dialogs}
    </>
  );
};
