import { QueryClient } from '@tanstack/react-query';

export const QUERY_FRESH_MS = 5 * 60 * 1000;

export function createAppQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: QUERY_FRESH_MS,
        retry: 1,
        refetchOnWindowFocus: false,
      },
    },
  });
}

/** The one cache of API results; a new session and signing out clear it. */
export const queryClient = createAppQueryClient();
