/** Cache keys of expense data. An order's expenses sit under its own "os" key (osKeys.expenses). */
export const expenseKeys = {
  categories: ['expense-categories', 'list'] as const,
};
