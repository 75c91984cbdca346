/**
 * Cache keys of the invoicing page. A month's completed orders live under the service orders' own
 * list key (with the month's filter), so every write of an order makes them stale as well.
 */
export const invoicingKeys = {
  all: ['invoicing'] as const,
  report: (month: string) => ['invoicing', 'report', { month }, true] as const,
  completedOrders: (month: string) => ['os', 'list', { status: 'Concluída', finishedIn: month }] as const,
  osAll: ['os'] as const,
};
