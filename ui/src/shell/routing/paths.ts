/** Every screen's path. No other path exists in the UI. */
export const AppPaths = {
  HOME: '/',
  LOGIN: '/login',
  REGISTER: '/register',
  PASSWORD_RECOVERY: '/password-recovery',
  RESET_PASSWORD: '/reset-password',
  DASHBOARD: '/dashboard',
  SERVICE_ORDERS: '/service-orders',
  ROUTES: '/routes',
  INVOICING: '/invoicing',
  TOOLS: '/tools',
  SETTINGS: '/settings',
} as const;

export type AppPath = (typeof AppPaths)[keyof typeof AppPaths];

/** Where `ProtectedRoute` turned a signed-out user away. */
export interface FromLocation {
  pathname: string;
  search: string;
  hash: string;
}

/** The navigation state that screens attach to a history entry. */
export interface AppNavigationState {
  from?: FromLocation;
  /** A service order the service-orders page should open on arrival. */
  openOSId?: string | number;
}

/**
 * The path a signed-in user is sent to from a public screen: only the path of `from` (its query
 * and fragment are dropped), or the dashboard. History state can hold anything, so only an
 * in-app absolute path is accepted.
 */
export function pathAfterSignIn(state: unknown): string {
  const from = (state as AppNavigationState | null | undefined)?.from;
  const pathname = from?.pathname;
  if (typeof pathname === 'string' && pathname.startsWith('/') && !/^\/[/\\]/.test(pathname)) {
    return pathname;
  }
  return AppPaths.DASHBOARD;
}
