import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import { RouterProvider, type createBrowserRouter } from 'react-router';
import { useEffect } from 'react';
import { AppToaster } from './toasts';
import { startUpdateCheck } from './updater';

type AppRouter = ReturnType<typeof createBrowserRouter>;

/**
 * The UI root: shared query cache, the router resolving the current path, the toast area, and the
 * update check (at once, then hourly, for as long as the root lives; only inside the host).
 */
export function App({ router, queryClient }: { router: AppRouter; queryClient: QueryClient }) {
  useEffect(() => startUpdateCheck(), []);
  return (
    <QueryClientProvider client={queryClient}>
      <RouterProvider router={router} />
      <AppToaster />
    </QueryClientProvider>
  );
}
