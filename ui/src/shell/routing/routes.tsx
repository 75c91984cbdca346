import { Navigate, type RouteObject } from 'react-router';
import { LoginPage, PasswordRecoveryPage, RegisterPage, ResetPasswordPage } from '../auth';
import { DashboardPage } from '../../dashboard/DashboardPage';
import { SettingsPage } from '../../settings/SettingsPage';
import { TypologiesScreen } from '../../typologies';
import { ExpenseDialog, OSExpensesPanel } from '../../expenses';
import { MainLayout } from '../layout/MainLayout';
import { ServiceOrdersPage } from '../../service-orders/ServiceOrdersPage';
import { RoutesPage } from '../../routes/RoutesPage';
import { InvoicingPage } from '../../invoicing/InvoicingPage';
import { ToolsPage } from '../../invoicing/ToolsPage';
import { ProtectedRoute, PublicRoute } from './guards';
import { AppPaths } from './paths';

// The shell puts the features together: a feature never imports another, so the pieces one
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
      { path: AppPaths.REGISTER, element: <RegisterPage /> },
      { path: AppPaths.PASSWORD_RECOVERY, element: <PasswordRecoveryPage /> },
      { path: AppPaths.RESET_PASSWORD, element: <ResetPasswordPage /> },
    ],
  },
  {
    element: (
      <ProtectedRoute>
        <MainLayout />
      </ProtectedRoute>
    ),
    children: [
      { path: AppPaths.DASHBOARD, element: <DashboardPage /> },
      { path: AppPaths.SERVICE_ORDERS, element: <ServiceOrdersPage expenses={OSExpensesPanel} /> },
      { path: AppPaths.ROUTES, element: <RoutesPage ExpenseDialog={ExpenseDialog} /> },
      { path: AppPaths.INVOICING, element: <InvoicingPage /> },
      { path: AppPaths.TOOLS, element: <ToolsPage /> },
      { path: AppPaths.SETTINGS, element: <SettingsPage typologies={<TypologiesScreen />} /> },
    ],
  },
  { path: '*', element: <Navigate to={AppPaths.HOME} replace /> },
];
