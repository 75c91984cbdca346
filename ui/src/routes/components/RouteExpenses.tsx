import { Pencil, Trash2 } from 'lucide-react';
import { useState, type ComponentType } from 'react';
import { ConfirmDialog, Tip } from '../../shell/controls';
import { formatBRL } from '../../shell/format';
import { toast } from '../../shell/toasts';
import { formatRouteDate } from '../display';
import { getApiErrorMessage } from '../errors';
import { useRouteChanges, useRouteExpenses } from '../hooks';
import type { RouteExpense } from '../types';

/** The expense dialog as a route screen uses it: it hands back the payload and closes itself. */
export interface ExpenseEditorProps {
  open: boolean;
  expense: RouteExpense | null;
  pending?: boolean;
  onClose(): void;
  onSave(payload: unknown): void;
}

/** The sum of the amounts, added in whole centavos so that no binary fraction creeps in. */
export function expensesTotal(expenses: readonly RouteExpense[]): number {
  const cents = expenses.reduce((acc, e) => {
    const n = Number(e.amountSpent);
    return acc + (Number.isFinite(n) ? Math.round(n * 100) : 0);
  }, 0);
  return cents / 100;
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
  const [editing, setEditing] = useState<RouteExpense | null>(null);
  const [removing, setRemoving] = useState<RouteExpense | null>(null);

  const add = async (payload: unknown) => {
    try {
      await addExpense.mutateAsync({ routeId, expense: payload });
      toast.success('Despesa adicionada com sucesso!');
    } catch (error) {
      toast.error(getApiErrorMessage(error, 'Erro ao adicionar despesa'));
    }
  };
  const save = async (expense: RouteExpense, payload: unknown) => {
    try {
      await updateExpense.mutateAsync({ id: expense.id, payload });
      toast.success('Despesa atualizada com sucesso!');
    } catch (error) {
      toast.error(getApiErrorMessage(error, 'Erro ao atualizar despesa'));
    }
  };
  const remove = async (expense: RouteExpense) => {
    try {
      await deleteExpense.mutateAsync(expense.id);
      toast.success('Despesa removida com sucesso!');
      setRemoving(null);
    } catch (error) {
      toast.error(getApiErrorMessage(error, 'Erro ao remover despesa'));
    }
  };

  return (
    <section className="flex flex-col gap-2" aria-label="Despesas da Rota">
      <h3 className="font-semibold">Despesas da Rota</h3>
      {expenses.length === 0 ? (
        <p className="text-sm text-muted-foreground">Nenhuma despesa cadastrada para esta rota.</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {expenses.map((e) => (
            <li key={e.id} data-expense-id={e.id} className="flex items-start justify-between gap-3 rounded-md border p-3">
              <div className="flex flex-col gap-0.5 text-sm">
                <span className="font-medium">{e.name}</span>
                <span className="text-xs text-muted-foreground">
                  {e.category?.name || 'Sem categoria'}
                  {' • '}
                  {formatRouteDate((e.expenseDate ?? '').slice(0, 10))}
                  {e.serviceOrderId ? ` • OS ${e.serviceOrderId}` : ''}
                </span>
                {e.description && <span className="text-xs text-muted-foreground">{e.description}</span>}
              </div>
              <div className="flex items-center gap-1">
                <span className="text-sm font-semibold" data-field="amount">
                  {formatBRL(e.amountSpent ?? 0)}
                </span>
                {!finished && (
                  <>
                    <Tip label="Editar despesa">
                      <button
                        type="button"
                        aria-label="Editar despesa"
                        className="rounded p-1 hover:bg-accent"
                        onClick={() => setEditing(e)}
                      >
                        <Pencil className="size-4" aria-hidden />
                      </button>
                    </Tip>
                    <Tip label="Remover despesa">
                      <button
                        type="button"
                        aria-label="Remover despesa"
                        className="rounded p-1 hover:bg-accent"
                        onClick={() => setRemoving(e)}
                      >
                        <Trash2 className="size-4" aria-hidden />
                      </button>
                    </Tip>
                  </>
                )}
              </div>
            </li>
          ))}
          <li className="flex items-center justify-between border-t pt-2 text-sm font-semibold">
            <span>Total de Despesas</span>
            <span data-field="expenses-total">{formatBRL(expensesTotal(expenses))}</span>
          </li>
        </ul>
      )}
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
    </section>
  );
}
