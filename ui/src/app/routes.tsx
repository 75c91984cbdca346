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
 * and its list at once: rendered first, each would wait for the one before it. Answers when the
 * code has arrived (or failed to), or undefined when nothing was started.
 */
export function warmUp(pathname: string, queryClient: QueryClient): Promise<void> | undefined {
  if (!useSessionStore.getState().isAuthenticated) return undefined;
  if (pathname.toLowerCase().replace(/\/+$/, '') !== AppPaths.SERVICE_ORDERS) return undefined;
  void import('../service-orders/prefetch').then(({ prefetchServiceOrders }) => prefetchServiceOrders(queryClient));
  return Promise.all([MainLayout.preload(), ServiceOrdersPage.preload()]).then(
    () => undefined,
    // The render shows the page's fallback and fetches the code again.
    () => undefined,
  );
}

/**
 * Once a user is signed in and the window has nothing else to do, fetches the board's code (the
 * frame's and the page's), so that going to the board from another screen waits only for its list.
 */
export function prefetchBoardWhenIdle(): () => void {
  let done = false;
  const fetchCode = () => {
    if (done) return;
    done = true;
    void MainLayout.preload().catch(() => undefined);
    void ServiceOrdersPage.preload().catch(() => undefined);
  };
  const whenIdle = () => {
    // Not every engine has idle callbacks; a few seconds after sign-in is as good.
    if (typeof requestIdleCallback === 'function') requestIdleCallback(fetchCode, { timeout: 5000 });
    else setTimeout(fetchCode, 2000);
  };
  if (useSessionStore.getState().isAuthenticated) {
    whenIdle();
    return () => undefined;
  }
  const stop = useSessionStore.subscribe((state) => {
    if (!state.isAuthenticated) return;
    stop();
    whenIdle();
  });
  return stop;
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
