/** Cache keys of the invoicing page. The completed-order list is the service orders' own key. */
export const invoicingKeys = {
  all: ['invoicing'] as const,
  report: (month: string) => ['invoicing', 'report', { month }, true] as const,
  completedOrders: () => ['os', 'list', { status: 'Concluída' }] as const,
  osAll: ['os'] as const,
};
