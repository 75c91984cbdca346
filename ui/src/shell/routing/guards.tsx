import type { ReactNode } from 'react';
import { Navigate, Outlet, useLocation } from 'react-router';
import { useSessionStore } from '../session/sessionStore';
import { AppPaths, pathAfterSignIn, type AppNavigationState } from './paths';

/** Keeps signed-in users out of the sign-in screens. */
export function PublicRoute({ children }: { children?: ReactNode }) {
  const isAuthenticated = useSessionStore((s) => s.isAuthenticated);
  const location = useLocation();
  if (isAuthenticated) return <Navigate to={pathAfterSignIn(location.state)} replace />;
  return children ?? <Outlet />;
}

/** Keeps signed-out users out of the main pages, remembering where they were going. */
export function ProtectedRoute({ children }: { children?: ReactNode }) {
  const isAuthenticated = useSessionStore((s) => s.isAuthenticated);
  const { pathname, search, hash } = useLocation();
  if (!isAuthenticated) {
    const state: AppNavigationState = { from: { pathname, search, hash } };
    return <Navigate to={AppPaths.LOGIN} replace state={state} />;
  }
  return children ?? <Outlet />;
}
