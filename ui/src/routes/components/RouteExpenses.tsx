import { useState, type ComponentType } from 'react';
import { ConfirmDialog } from '../../shell/controls';
import { toast } from '../../shell/toasts';
import { getApiErrorMessage } from '../errors';
import { useRouteChanges, useRouteExpenses } from '../hooks';
import { ExpenseList, type Expense } from '../../shell/records';

/** The expense dialog as a route screen uses it: it hands back the payload and closes itself. */
export interface ExpenseEditorProps {
  open: boolean;
  expense: Expense | null;
  pending?: boolean;
  onClose(): void;
  onSave(payload: unknown): void;
}

export interface RouteExpensesProps {
  routeId: number;
  finished: boolean;
  ExpenseDialog: ComponentType<ExpenseEditorProps>;
  /** Set by the footer's "Adicionar Despesa". */
  adding: boolean;
  onAddingChange(open: boolean): void;
}

export function RouteExpenses({ routeId, finished, ExpenseDialog, adding, onAddingChange }: RouteExpensesProps) {
  const expenses = useRouteExpenses(routeId).data ?? [];
  const { addExpense, updateExpense, deleteExpense } = useRouteChanges();
  const [editing, setEditing] = useState<Expense | null>(null);
  const [removing, setRemoving] = useState<Expense | null>(null);

  const add = async (payload: unknown) => {
    try {
      await addExpense.mutateAsync({ routeId, expense: payload });
      toast.success('Despesa adicionada com sucesso!');
    } catch (error) {
      toast.error(getApiErrorMessage(error, 'Erro ao adicionar despesa'));
    }
  };
  const save = async (expense: Expense, payload: unknown) => {
    try {
      await updateExpense.mutateAsync({ id: expense.id, payload });
      toast.success('Despesa atualizada com sucesso!');
    } catch (error) {
      toast.error(getApiErrorMessage(error, 'Erro ao atualizar despesa'));
    }
  };
  const remove = async (expense: Expense) => {
    try {
      await deleteExpense.mutateAsync(expense.id);
      toast.success('Despesa removida com sucesso!');
      setRemoving(null);
    } catch (error) {
      toast.error(getApiErrorMessage(error, 'Erro ao remover despesa'));
    }
  };

  return (
    <>
      <ExpenseList
        label="Despesas da Rota"
        heading="Despesas da Rota"
        emptyText="Nenhuma despesa cadastrada para esta rota."
        expenses={expenses}
        detail={(e) => (e.serviceOrderId ? ` • OS ${e.serviceOrderId}` : '')}
        canChange={() => !finished}
        onEdit={setEditing}
        onRemove={setRemoving}
      />
      <ExpenseDialog
        open={adding}
        expense={null}
        pending={addExpense.isPending}
        onClose={() => onAddingChange(false)}
        onSave={(p) => void add(p)}
      />
      <ExpenseDialog
        open={editing !== null}
        expense={editing}
        pending={updateExpense.isPending}
        onClose={() => setEditing(null)}
        onSave={(p) => editing && void save(editing, p)}
      />
      <ConfirmDialog
        open={removing !== null}
        onOpenChange={(next) => !next && setRemoving(null)}
        title="Remover Despesa"
        description="Tem certeza que deseja remover esta despesa? Esta ação não pode ser desfeita."
        confirmText="Remover"
        cancelText="Cancelar"
        destructive
        isLoading={deleteExpense.isPending}
        onConfirm={() => removing && void remove(removing)}
      />
    </>
  );
}
