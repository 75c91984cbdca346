import type { QueryClient } from '@tanstack/react-query';
import { serviceOrderListQuery } from './hooks';

/** Fetches the page's unfiltered list ahead, while the page's code is still on its way. */
export function prefetchServiceOrders(queryClient: QueryClient): Promise<void> {
  return queryClient.prefetchQuery(serviceOrderListQuery());
}
