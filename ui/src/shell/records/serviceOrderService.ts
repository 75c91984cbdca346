/**
 * The service-order service: one operation per API call, each returning the response's `data`.
 * Several features read and change service orders, so it lives beside the record.
 */
import { apiClient } from '../api';
import { osListPath } from './filters';
import type { ImportFile, ImportResult, OSFilters, ServiceOrder, ServiceOrderPayload } from './serviceOrder';

/** An expense as this service hands it on; its fields belong to the expenses screens. */
export type ExpenseRecord = Record<string, unknown>;

async function data<T>(call: Promise<{ data: T }>): Promise<T> {
  return (await call).data;
}

export const serviceOrderService = {
  getAll(filters: OSFilters = {}): Promise<ServiceOrder[]> {
    // The path carries its own query string: the filter repeats "status" and is form-encoded.
    return data(apiClient.get<unknown>(osListPath(filters))).then((list) => (Array.isArray(list) ? (list as ServiceOrder[]) : []));
  },

  getById(id: number): Promise<ServiceOrder> {
    return data(apiClient.get<ServiceOrder>(`/os/${id}`));
  },

  create(payload: ServiceOrderPayload): Promise<ServiceOrder> {
    return data(apiClient.post<ServiceOrder>('/os', payload));
  },

  update(id: number, payload: ServiceOrderPayload): Promise<ServiceOrder> {
    return data(apiClient.put<ServiceOrder>(`/os/${id}`, payload));
  },

  async delete(id: number): Promise<void> {
    await apiClient.delete(`/os/${id}`);
  },

  async updateStatus(id: number, status: string): Promise<void> {
    await apiClient.patch(`/os/${id}/status`, { status });
  },

  importFromContent(content: string, sourceType: string): Promise<ImportResult> {
    return data(apiClient.post<ImportResult>('/os/import', { content, sourceType }));
  },

  importFromFiles(files: readonly ImportFile[], sourceType?: string): Promise<ImportResult> {
    return data(apiClient.post<ImportResult>('/os/import/files', { files, sourceType: sourceType || 'multi_file' }));
  },

  async pauseDeadline(id: number): Promise<void> {
    await apiClient.post(`/os/${id}/pause-deadline`, {});
  },

  async resumeDeadline(id: number): Promise<void> {
    await apiClient.post(`/os/${id}/resume-deadline`, {});
  },

  addExpense(id: number, expense: ExpenseRecord): Promise<ExpenseRecord> {
    return data(apiClient.post<ExpenseRecord>(`/os/${id}/expenses`, expense));
  },
};

export type ServiceOrderService = typeof serviceOrderService;
