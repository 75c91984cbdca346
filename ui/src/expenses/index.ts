export { expenseService, type ExpenseService } from './api';
export { ExpenseDialog, type ExpenseDialogProps } from './ExpenseDialog';
export { expenseKeys } from './queryKeys';
export { useAddOSExpense, useDeleteExpense, useExpenseCategories, useOSExpenses, useUpdateExpense } from './hooks';
export { OSExpensesPanel, OSExpensesSection, useOSExpenseEditor } from './OSExpenses';
export type { Expense, ExpenseCategory, ExpensePayload } from './types';
