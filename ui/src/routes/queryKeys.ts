/** Cache keys of route data; every key starts with "routes", so ["routes"] reaches them all. */
export const routeKeys = {
  all: ['routes'] as const,
  list: () => ['routes', 'list', {}] as const,
  detail: (id: number) => ['routes', 'detail', id] as const,
  expenses: (id: number) => ['routes', id, 'expenses'] as const,
};

/** The service orders' keys, which a route change marks stale (an order's `routeId` moves). */
export const serviceOrderKeys = {
  all: ['os'] as const,
  list: () => ['os', 'list', {}] as const,
};
