/**
 * A service order's expenses in its details view: the "Despesas da OS" section, and the dialogs
 * that add, change and remove them. Expenses recorded on a route are listed and counted here but
 * changed from the route.
 */
import { Receipt } from 'lucide-react';
import { useCallback, useState } from 'react';
import { ConfirmDialog } from '../shell/controls';
import { toast } from '../shell/toasts';
import { ExpenseDialog } from './ExpenseDialog';
import { ExpenseList, type OSExpensesSlot } from '../shell/records';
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

const onRoute = (expense: Expense) => expense.routeId !== null && expense.routeId !== undefined;

/** "Despesas da OS": one row per expense, in the list's order, and their total. Route expenses are changed from the route. */
export function OSExpensesSection({ expenses, onEdit, onRemove }: OSExpensesSectionProps) {
  return (
    <ExpenseList
      label="Despesas da OS"
      heading={
        <>
          <Receipt className="size-4" aria-hidden />
          Despesas da OS
        </>
      }
      emptyText="Nenhuma despesa cadastrada para esta OS."
      expenses={expenses}
      detail={(expense) => (onRoute(expense) ? ' (via Rota)' : '')}
      canChange={(expense) => !onRoute(expense)}
      onEdit={onEdit}
      onRemove={onRemove}
    />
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
