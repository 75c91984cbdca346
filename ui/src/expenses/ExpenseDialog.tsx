/**
 * The expense dialog, shared by a service order's details and a route's details: it edits one
 * expense and hands the payload to its caller, closing at once (the caller reports the outcome).
 */
import { useEffect, useId, useState } from 'react';
import { Button, Field, Modal, SelectInput, TextArea, TextInput, controlClass } from '../shell/controls';
import {
  amountInput,
  canSaveExpense,
  expenseFormValues,
  expensePayload,
  valuesAfterSavingNew,
  type ExpenseFormValues,
} from './expenseForm';
import { useExpenseCategories } from './hooks';
import type { Expense, ExpensePayload } from './types';

export interface ExpenseDialogProps {
  open: boolean;
  /** The expense to edit, or null for a new one. */
  expense: Expense | null;
  /** The caller's save is under way. */
  pending?: boolean;
  onClose(): void;
  onSave(payload: ExpensePayload): void;
}

export function ExpenseDialog({ open, expense, pending = false, onClose, onSave }: ExpenseDialogProps) {
  const categories = useExpenseCategories();
  const [values, setValues] = useState<ExpenseFormValues>(() => expenseFormValues(expense));
  const amountId = useId();
  const isNew = expense === null;

  useEffect(() => {
    if (open) setValues(expenseFormValues(expense));
  }, [open, expense]);

  const set = (patch: Partial<ExpenseFormValues>) => setValues((v) => ({ ...v, ...patch }));
  const canSave = canSaveExpense(values, pending);

  const save = () => {
    if (!canSave) return;
    onSave(expensePayload(values));
    if (isNew) setValues(valuesAfterSavingNew(values));
    onClose();
  };

  const options = [
    { value: '', label: 'Selecione uma categoria' },
    ...(categories.data ?? []).map((c) => ({ value: String(c.id), label: c.name })),
  ];

  return (
    <Modal
      open={open}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
      title={isNew ? 'Adicionar Despesa' : 'Editar Despesa'}
    >
      <form
        className="flex flex-col gap-4 overflow-y-auto"
        onSubmit={(event) => {
          event.preventDefault();
          save();
        }}
      >
        <TextInput label="Nome" placeholder="Nome da despesa" value={values.name} onChange={(e) => set({ name: e.target.value })} />
        <SelectInput label="Categoria" options={options} value={values.categoryId} onChange={(e) => set({ categoryId: e.target.value })} />
        <TextArea
          label="Descrição"
          placeholder="Descrição (opcional)"
          rows={3}
          value={values.description}
          onChange={(e) => set({ description: e.target.value })}
        />
        <TextInput label="Data" type="date" value={values.expenseDate} onChange={(e) => set({ expenseDate: e.target.value })} />
        <Field label="Valor" htmlFor={amountId}>
          <div className="relative">
            <span className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-sm text-muted-foreground">R$</span>
            <input
              id={amountId}
              inputMode="numeric"
              placeholder="0,00"
              className={`${controlClass} pl-10`}
              value={values.amountText}
              onChange={(e) => set(amountInput(e.target.value, (e.nativeEvent as InputEvent).inputType?.startsWith('delete') ?? false))}
            />
          </div>
        </Field>
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            Cancelar
          </Button>
          <Button type="submit" disabled={!canSave}>
            {isNew ? 'Salvar' : 'Atualizar'}
          </Button>
        </div>
      </form>
    </Modal>
  );
}
