/** The route service: one function per "/routes" call, plus the service-order reads the route screens need. */
import { apiClient } from '../shell/api';
import { normalizeRoute, normalizeRouteList, unwrap } from './normalize';
import type { Expense } from '../shell/records';
import type { PickerOrder, Route, RoutePayload, StopServiceOrder } from './types';

/** Filters of the list, sent exactly as the service-order list's. */
export interface RouteFilters {
  status?: string | string[];
  typologyId?: number;
  referenceMonth?: string;
  search?: string;
  dateFrom?: string;
  dateTo?: string;
}

export function routeListPath(filters: RouteFilters = {}): string {
  const params = new URLSearchParams();
  const statuses = filters.status === undefined ? [] : typeof filters.status === 'string' ? [filters.status] : filters.status;
  for (const status of statuses) if (status !== '') params.append('status', status);
  if (typeof filters.typologyId === 'number' && Number.isFinite(filters.typologyId))
    params.append('typologyId', String(filters.typologyId));
  for (const name of ['referenceMonth', 'search', 'dateFrom', 'dateTo'] as const) {
    const value = filters[name];
    if (typeof value === 'string' && value !== '') params.append(name, value);
  }
  const query = params.toString();
  return query === '' ? '/routes' : `/routes?${query}`;
}

const data = async <T>(call: Promise<{ data: T }>): Promise<T> => (await call).data;

/** Where the server's geocoding queue stands for the user, and the orders it could not place. */
export interface GeocodingProgress {
  enabled: boolean;
  pending: number;
  total: number;
  done: number;
  unplaced: { serviceOrderId: number; identifierNumber?: string; customer?: string; address?: string; reason: string }[];
}

export async function getGeocodingProgress(): Promise<GeocodingProgress> {
  const body = (await apiClient.get<unknown>('/geocoding/progress')).data as Partial<GeocodingProgress> | null;
  const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
  return {
    enabled: body?.enabled === true,
    pending: count(body?.pending),
    total: count(body?.total),
    done: count(body?.done),
    unplaced: Array.isArray(body?.unplaced) ? body.unplaced : [],
  };
}

export const routeService = {
  async getAll(filters?: RouteFilters): Promise<Route[]> {
    return normalizeRouteList(await data(apiClient.get<unknown>(routeListPath(filters))));
  },

  async getById(id: number): Promise<Route> {
    return normalizeRoute(unwrap(await data(apiClient.get<unknown>(`/routes/${id}`))));
  },

  async create(payload: RoutePayload): Promise<Route> {
    return unwrap(await data(apiClient.post<unknown>('/routes', payload))) as Route;
  },

  update(id: number, payload: RoutePayload): Promise<unknown> {
    return data(apiClient.put<unknown>(`/routes/${id}`, payload));
  },

  delete(id: number): Promise<unknown> {
    return data(apiClient.delete<unknown>(`/routes/${id}`));
  },

  confirmRoute(id: number): Promise<unknown> {
    return data(apiClient.post<unknown>(`/routes/${id}/confirm`, {}));
  },

  /** Only the confirmation changes; the flag picks the path and is never sent itself. */
  updateServiceOrder(routeId: number, serviceOrderId: number, changes: { confirmed: boolean }): Promise<unknown> {
    const action = changes.confirmed ? 'confirm' : 'unconfirm';
    return data(apiClient.patch<unknown>(`/routes/${routeId}/os/${serviceOrderId}/${action}`, {}));
  },

  removeServiceOrder(routeId: number, serviceOrderId: number): Promise<unknown> {
    return data(apiClient.delete<unknown>(`/routes/${routeId}/os/${serviceOrderId}`));
  },

  async addServiceOrder(routeId: number, serviceOrderId: number): Promise<unknown> {
    return unwrap(await data(apiClient.post<unknown>(`/routes/${routeId}/os`, { serviceOrderId })));
  },

  reorderServiceOrders(routeId: number, serviceOrderIds: number[]): Promise<unknown> {
    return data(apiClient.patch<unknown>(`/routes/${routeId}/reorder`, { serviceOrderIds }));
  },

  finalizeRoute(id: number): Promise<unknown> {
    return data(apiClient.post<unknown>(`/routes/${id}/finalize`, {}));
  },

  addExpense(routeId: number, expense: unknown): Promise<unknown> {
    return data(apiClient.post<unknown>(`/routes/${routeId}/expenses`, expense));
  },

  async getExpenses(routeId: number): Promise<Expense[]> {
    const list = await data(apiClient.get<unknown>(`/routes/${routeId}/expenses`));
    return Array.isArray(list) ? (list as Expense[]) : [];
  },
};

/** The service-order calls the route screens make themselves. */
export const routeOrderReads = {
  async listAll(): Promise<PickerOrder[]> {
    const list = await data(apiClient.get<unknown>('/os'));
    return Array.isArray(list) ? (list as PickerOrder[]) : [];
  },
  getOne(id: number): Promise<StopServiceOrder> {
    return data(apiClient.get<StopServiceOrder>(`/os/${id}`));
  },
};

/** Expense changes made from a route screen (the expense's own address). */
export const routeExpenseWrites = {
  update(id: number, payload: unknown): Promise<unknown> {
    return data(apiClient.put<unknown>(`/expenses/${id}`, payload));
  },
  delete(id: number): Promise<unknown> {
    return data(apiClient.delete<unknown>(`/expenses/${id}`));
  },
};

export type RouteService = typeof routeService;
