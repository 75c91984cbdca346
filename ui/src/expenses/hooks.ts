/**
 * Cached expense data and the changes to it. Changes made from a service order's details mark
 * ["os"] stale, which refreshes that order's expense list (its key begins with "os").
 */
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { serviceOrderService, osKeys } from '../shell/records';
import { expenseService } from './api';
import { expenseKeys } from './queryKeys';
import type { Expense, ExpensePayload } from './types';

export function useExpenseCategories() {
  return useQuery({ queryKey: expenseKeys.categories, queryFn: () => expenseService.getCategories() });
}

/** A service order's expenses; fetched only when an id is given. */
export function useOSExpenses(osId: number | null | undefined) {
  return useQuery({
    queryKey: osKeys.expenses(osId ?? 0),
    queryFn: () => expenseService.getByOS(osId as number),
    enabled: osId !== null && osId !== undefined,
  });
}

/** The keys a change marks stale: ["os"] for changes made from a service order. */
export type StaleKey = readonly unknown[];

export function useAddOSExpense() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ osId, payload }: { osId: number; payload: ExpensePayload }) =>
      (await serviceOrderService.addExpense(osId, payload)) as Expense,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: osKeys.all }),
  });
}

export function useUpdateExpense(stale: StaleKey = osKeys.all) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ id, payload }: { id: number; payload: ExpensePayload }) => expenseService.update(id, payload),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: stale }),
  });
}

export function useDeleteExpense(stale: StaleKey = osKeys.all) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (id: number) => expenseService.delete(id),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: stale }),
  });
}
