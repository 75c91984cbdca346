import type { OSFilters } from './serviceOrder';

/** Cache keys of service-order data; every key starts with "os", so ["os"] reaches them all. */
export const osKeys = {
  all: ['os'] as const,
  lists: ['os', 'list'] as const,
  list: (filters: OSFilters = {}) => ['os', 'list', filters] as const,
  detail: (id: number) => ['os', 'detail', id] as const,
  expenses: (id: number) => ['os', id, 'expenses'] as const,
};
