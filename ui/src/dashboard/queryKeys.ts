/** Cache keys of the dashboard's data; every key starts with "dashboard". */
export const dashboardKeys = {
  all: ['dashboard'] as const,
  stats: (year: number, month: number) => ['dashboard', 'stats', year, month] as const,
  warnings: () => ['dashboard', 'warnings'] as const,
  monthly: (year: number, month: number) => ['dashboard', 'monthly', year, month] as const,
  invoicingExpenses: (year: number, month: number) => ['dashboard', 'invoicingExpenses', year, month] as const,
  notes: () => ['dashboard', 'notes'] as const,
};
