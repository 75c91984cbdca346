import type { QueryClient } from '@tanstack/react-query';
import type { ReactElement } from 'react';
import { Navigate, type RouteObject } from 'react-router';
import type { ExpenseDialogProps } from '../expenses';
import { LazyDialog, LazyPage, lazyNamed } from '../shell/controls';
import { LoginPage } from '../shell/auth/LoginPage';
import { ProtectedRoute, PublicRoute } from '../shell/routing/guards';
import { AppPaths } from '../shell/routing/paths';
import { useSessionStore } from '../shell/session/sessionStore';

// Only the sign-in screen comes with the first script: every other screen, and the pieces one
// feature shows of another, are fetched when first shown.
const RegisterPage = lazyNamed(() => import('../shell/auth/RegisterPage'), 'RegisterPage');
const PasswordRecoveryPage = lazyNamed(() => import('../shell/auth/PasswordRecoveryPage'), 'PasswordRecoveryPage');
const ResetPasswordPage = lazyNamed(() => import('../shell/auth/ResetPasswordPage'), 'ResetPasswordPage');
const MainLayout = lazyNamed(() => import('../shell/layout/MainLayout'), 'MainLayout');
const DashboardPage = lazyNamed(() => import('../dashboard/DashboardPage'), 'DashboardPage');
const ServiceOrdersPage = lazyNamed(() => import('../service-orders/ServiceOrdersPage'), 'ServiceOrdersPage');
const RoutesPage = lazyNamed(() => import('../routes/RoutesPage'), 'RoutesPage');
const InvoicingPage = lazyNamed(() => import('../invoicing/InvoicingPage'), 'InvoicingPage');
const ToolsPage = lazyNamed(() => import('../tools/ToolsPage'), 'ToolsPage');
const SettingsPage = lazyNamed(() => import('../settings/SettingsPage'), 'SettingsPage');
const TypologiesScreen = lazyNamed(() => import('../typologies/TypologiesScreen'), 'TypologiesScreen');
// Shown inside the order details dialog, which waits for it on its first opening.
const OSExpensesPanel = lazyNamed(() => import('../expenses/OSExpenses'), 'OSExpensesPanel');
const LazyExpenseDialog = lazyNamed(() => import('../expenses/ExpenseDialog'), 'ExpenseDialog');

/**
 * Starts, for a signed-in user opening the board directly, its code (the frame's and the page's)
 * and its list at once: rendered first, each would wait for the one before it.
 */
export function warmUp(pathname: string, queryClient: QueryClient): void {
  if (!useSessionStore.getState().isAuthenticated) return;
  if (pathname.toLowerCase().replace(/\/+$/, '') !== AppPaths.SERVICE_ORDERS) return;
  void MainLayout.preload();
  void ServiceOrdersPage.preload();
  void import('../service-orders/prefetch').then(({ prefetchServiceOrders }) => prefetchServiceOrders(queryClient));
}

const page = (element: ReactElement) => <LazyPage>{element}</LazyPage>;

function ExpenseDialog(props: ExpenseDialogProps) {
  return (
    <LazyDialog open={props.open}>
      <LazyExpenseDialog {...props} />
    </LazyDialog>
  );
}

// The application's root puts the features together: a feature never imports another, so the pieces one
// shows of another (an order's expenses, the typology screen in settings) are handed in here.
// Matching ignores letter case and trailing slashes (the router's default), so "/Dashboard/"
// still shows the dashboard. Every redirect replaces the current entry, so going back never
// lands on a guarded or redirected path.
export const appRoutes: RouteObject[] = [
  { path: AppPaths.HOME, element: <Navigate to={AppPaths.DASHBOARD} replace /> },
  {
    element: <PublicRoute />,
    children: [
      { path: AppPaths.LOGIN, element: <LoginPage /> },
      { path: AppPaths.REGISTER, element: page(<RegisterPage />) },
      { path: AppPaths.PASSWORD_RECOVERY, element: page(<PasswordRecoveryPage />) },
      { path: AppPaths.RESET_PASSWORD, element: page(<ResetPasswordPage />) },
    ],
  },
  {
    element: <ProtectedRoute>{page(<MainLayout />)}</ProtectedRoute>,
    children: [
      { path: AppPaths.DASHBOARD, element: page(<DashboardPage />) },
      { path: AppPaths.SERVICE_ORDERS, element: page(<ServiceOrdersPage expenses={OSExpensesPanel} />) },
      { path: AppPaths.ROUTES, element: page(<RoutesPage ExpenseDialog={ExpenseDialog} />) },
      { path: AppPaths.INVOICING, element: page(<InvoicingPage />) },
      { path: AppPaths.TOOLS, element: page(<ToolsPage />) },
      { path: AppPaths.SETTINGS, element: page(<SettingsPage typologies={page(<TypologiesScreen />)} />) },
    ],
  },
  { path: '*', element: <Navigate to={AppPaths.HOME} replace /> },
];
