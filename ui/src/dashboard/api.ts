/** The dashboard's calls; each answers the response's `data`. */
import { apiClient } from '../shell/api';
import type { AlertEntry } from './alerts';
import type { DashboardNote, NoteBody } from './notes';

/** Amounts arrive as decimal text or numbers; a missing field counts as 0. */
export interface DashboardStats {
  totalOS?: number;
  completedOS?: number;
  totalValue?: number | string;
  pendingValue?: number | string;
  totalExpenses?: number | string;
}

export interface MonthlyCount {
  month: string;
  count: number;
}

export interface InvoicingExpenses {
  /** YYYY-MM */
  month: string;
  invoicing: number | string;
  expenses: number | string;
}

const list = <T>(payload: unknown): T[] => (Array.isArray(payload) ? (payload as T[]) : []);

export const dashboardService = {
  async getStats(year: number, month: number): Promise<DashboardStats> {
    return (await apiClient.get<DashboardStats | null>('/dashboard/stats', { year, month })).data ?? {};
  },

  async getWarnings(): Promise<AlertEntry[]> {
    return list<AlertEntry>((await apiClient.get<unknown>('/dashboard/warnings')).data);
  },

  async getMonthly(year: number, month: number): Promise<MonthlyCount[]> {
    return list<MonthlyCount>((await apiClient.get<unknown>('/dashboard/monthly', { year, month })).data);
  },

  async getInvoicingExpenses(year: number, month: number): Promise<InvoicingExpenses[]> {
    return list<InvoicingExpenses>((await apiClient.get<unknown>('/dashboard/invoicing-expenses', { year, month })).data);
  },

  async getNotes(): Promise<DashboardNote[]> {
    return list<DashboardNote>((await apiClient.get<unknown>('/dashboard/notes')).data);
  },

  async createNote(body: NoteBody): Promise<void> {
    await apiClient.post('/dashboard/notes', body);
  },

  async deleteNote(id: number | string): Promise<void> {
    await apiClient.delete(`/dashboard/notes/${encodeURIComponent(String(id))}`);
  },
};
