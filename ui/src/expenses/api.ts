/**
 * The expense calls. Adding goes through the owner's own service (`addExpense` of the service
 * orders); these are the rest, one function per call.
 */
import { apiClient } from '../shell/api';
import type { Expense, ExpenseCategory, ExpensePayload } from './types';

const listOf = <T>(payload: unknown): T[] => (Array.isArray(payload) ? (payload as T[]) : []);

export const expenseService = {
  async getCategories(): Promise<ExpenseCategory[]> {
    return listOf<ExpenseCategory>((await apiClient.get<unknown>('/expenses/categories')).data);
  },

  async update(id: number, payload: ExpensePayload): Promise<Expense> {
    return (await apiClient.put<Expense>(`/expenses/${id}`, payload)).data;
  },

  async delete(id: number): Promise<void> {
    await apiClient.delete(`/expenses/${id}`);
  },

  /** The expenses of a service order, those recorded on a route for it included; [] for an empty payload. */
  async getByOS(osId: number): Promise<Expense[]> {
    return listOf<Expense>((await apiClient.get<unknown>(`/os/${osId}/expenses`)).data);
  },
};

export type ExpenseService = typeof expenseService;
