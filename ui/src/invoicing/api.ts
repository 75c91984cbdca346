/** The invoicing page's calls; each answers the response's `data`. */
import { apiClient } from '../shell/api';
import type { InvoicingOrder, InvoicingReport } from './types';

export const invoicingService = {
  /** The service orders completed in `month` ("yyyy-MM"), as the service-order list gives them. */
  async getCompletedOrders(month: string): Promise<InvoicingOrder[]> {
    const query = new URLSearchParams({ status: 'Concluída', finishedIn: month });
    const payload = (await apiClient.get<unknown>(`/os?${query.toString()}`)).data;
    return Array.isArray(payload) ? (payload as InvoicingOrder[]) : [];
  },

  async getReport(referenceMonth: string): Promise<InvoicingReport> {
    return (await apiClient.post<InvoicingReport | null>('/invoicing/report', { referenceMonth, includeExpenses: true })).data ?? {};
  },

  async mark(id: number): Promise<void> {
    await apiClient.post(`/invoicing/${id}/mark`, {});
  },

  async unmark(id: number): Promise<void> {
    await apiClient.delete(`/invoicing/${id}/mark`);
  },
};
