import type { ComponentType, ReactNode } from 'react';

/** What a service order's details view shows of its expenses: the add action and the section. */
export interface OSExpensesParts {
  openNew(): void;
  section: ReactNode;
}

/**
 * The expenses of one service order, as the details view places them: it renders its children
 * with the parts, and its own dialogs beside them. The application's routes plug the expenses
 * feature in here, so the service-order screens never import it.
 */
export type OSExpensesSlot = ComponentType<{
  osId: number | null;
  open: boolean;
  children(parts: OSExpensesParts): ReactNode;
}>;

/** No expenses: the details view without its expense parts. */
export const NoOSExpenses: OSExpensesSlot = ({ children }) => children({ openNew: () => {}, section: null });
