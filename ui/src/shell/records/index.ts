/**
 * The records that several features read and change, with their shared service and cache keys.
 * A feature imports these from here, never from another feature.
 */
export * from './serviceOrder';
export { osFilterQueryString, osListPath } from './filters';
export { osKeys } from './osKeys';
export { serviceOrderService, type ExpenseRecord, type ServiceOrderService } from './serviceOrderService';
export type { Typology } from './typology';
export { NoOSExpenses, type OSExpensesParts, type OSExpensesSlot } from './osExpensesSlot';
export * from './display';
export { cardTotal, detailsTotal, invoicingTotal, type OrderAmounts } from './money';
export { expenseAmount, expensesSum, expensesTotal, type Expense } from './expense';
export { ExpenseList, type ExpenseListProps } from './ExpenseList';
export * from './statuses';
