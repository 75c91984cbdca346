/**
 * The address of each stop whose service order came without one: read from the order itself and
 * kept in the query cache under the route keys (so a route change marks it stale too).
 */
import { useQueries, type QueryClient } from '@tanstack/react-query';
import { routeOrderReads } from '../../api';
import type { AddressParts } from '../../display';
import type { RouteStop } from '../../types';

const addressKey = (serviceOrderId: number) => ['routes', 'stop-address', serviceOrderId] as const;

async function readAddress(serviceOrderId: number): Promise<AddressParts | null> {
  const a = (await routeOrderReads.getOne(serviceOrderId))?.customerAddress;
  return a ? { addressLine1: a.addressLine1, number: a.number, neighborhood: a.neighborhood } : null;
}

const needsAddress = (stop: RouteStop) => !!stop.serviceOrderId && !stop.serviceOrder?.customerAddress;

/** The fetched addresses by service-order id; a failed read leaves its stop without one. */
export function useStopAddresses(stops: readonly RouteStop[]): Map<number, AddressParts> {
  const ids = stops.filter(needsAddress).map((s) => Number(s.serviceOrderId));
  return useQueries({
    queries: ids.map((id) => ({ queryKey: addressKey(id), queryFn: () => readAddress(id), retry: false })),
    combine: (results) => {
      const found = new Map<number, AddressParts>();
      results.forEach((r, i) => r.data && found.set(ids[i]!, r.data));
      return found;
    },
  });
}

/** One stop's address from the cache, read from the server when it is not there yet. */
export function fetchStopAddress(queryClient: QueryClient, serviceOrderId: number): Promise<AddressParts | null> {
  return queryClient.fetchQuery({ queryKey: addressKey(serviceOrderId), queryFn: () => readAddress(serviceOrderId), retry: false });
}
