/** Cached route data and the changes to it, each marking stale what it touches. */
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { settingsService } from '../shell/settings';
import { getGeocodingProgress, routeExpenseWrites, routeOrderReads, routeService } from './api';
import { routeKeys, serviceOrderKeys } from './queryKeys';
import type { RoutePayload } from './types';

export function useRoutes() {
  return useQuery({ queryKey: routeKeys.list(), queryFn: () => routeService.getAll() });
}

export function useRoute(id: number | null | undefined) {
  return useQuery({ queryKey: routeKeys.detail(id ?? 0), queryFn: () => routeService.getById(id as number), enabled: !!id });
}

export function useRouteExpenses(id: number | null | undefined) {
  return useQuery({ queryKey: routeKeys.expenses(id ?? 0), queryFn: () => routeService.getExpenses(id as number), enabled: !!id });
}

/** Every service order, for the picker (the service-order list's own key, so both share it). */
export function useOrderList(enabled = true) {
  return useQuery({ queryKey: serviceOrderKeys.list(), queryFn: () => routeOrderReads.listAll(), enabled });
}

/**
 * The geocoding queue's progress, asked again every two seconds while orders are being located;
 * each step refreshes the order list, so located orders reach the picker as they are found.
 */
export function useGeocodingProgress() {
  const queryClient = useQueryClient();
  const query = useQuery({
    queryKey: ['geocoding', 'progress'],
    queryFn: getGeocodingProgress,
    refetchInterval: (q) => ((q.state.data?.pending ?? 0) > 0 ? 2000 : false),
  });
  const done = query.data?.done;
  const pending = query.data?.pending;
  useEffect(() => {
    if (done === undefined) return;
    void queryClient.invalidateQueries({ queryKey: serviceOrderKeys.all });
  }, [done, pending, queryClient]);
  return query;
}

function useStale() {
  const queryClient = useQueryClient();
  return {
    routes: () => queryClient.invalidateQueries({ queryKey: routeKeys.all }),
    routesAndOrders: () =>
      Promise.all([
        queryClient.invalidateQueries({ queryKey: routeKeys.all }),
        queryClient.invalidateQueries({ queryKey: serviceOrderKeys.all }),
      ]),
  };
}

export function useCreateRoute() {
  const stale = useStale();
  return useMutation({ mutationFn: (payload: RoutePayload) => routeService.create(payload), onSuccess: stale.routesAndOrders });
}

export function useUpdateRoute() {
  const stale = useStale();
  return useMutation({
    mutationFn: ({ id, payload }: { id: number; payload: RoutePayload }) => routeService.update(id, payload),
    onSuccess: stale.routesAndOrders,
  });
}

export function useDeleteRoute() {
  const stale = useStale();
  return useMutation({ mutationFn: (id: number) => routeService.delete(id), onSuccess: stale.routesAndOrders });
}

/** The route-level changes, each refreshing every route query (the detail included). */
export function useRouteChanges() {
  const stale = useStale();
  const confirm = useMutation({ mutationFn: (id: number) => routeService.confirmRoute(id), onSuccess: stale.routes });
  const finalize = useMutation({ mutationFn: (id: number) => routeService.finalizeRoute(id), onSuccess: stale.routes });
  const setConfirmed = useMutation({
    mutationFn: ({ routeId, serviceOrderId, confirmed }: { routeId: number; serviceOrderId: number; confirmed: boolean }) =>
      routeService.updateServiceOrder(routeId, serviceOrderId, { confirmed }),
    onSuccess: stale.routes,
  });
  const remove = useMutation({
    mutationFn: ({ routeId, serviceOrderId }: { routeId: number; serviceOrderId: number }) =>
      routeService.removeServiceOrder(routeId, serviceOrderId),
    onSuccess: stale.routes,
  });
  const reorder = useMutation({
    mutationFn: ({ routeId, ids }: { routeId: number; ids: number[] }) => routeService.reorderServiceOrders(routeId, ids),
    onSuccess: stale.routes,
  });
  const addExpense = useMutation({
    mutationFn: ({ routeId, expense }: { routeId: number; expense: unknown }) => routeService.addExpense(routeId, expense),
    onSuccess: stale.routes,
  });
  const updateExpense = useMutation({
    mutationFn: ({ id, payload }: { id: number; payload: unknown }) => routeExpenseWrites.update(id, payload),
    onSuccess: stale.routes,
  });
  const deleteExpense = useMutation({ mutationFn: (id: number) => routeExpenseWrites.delete(id), onSuccess: stale.routes });
  return { confirm, finalize, setConfirmed, remove, reorder, addExpense, updateExpense, deleteExpense, refreshRoutes: stale.routes };
}

export interface MessageSettings {
  template: string | null;
  companyName: string | null;
}

/** The visit-message template and company name, loaded together; a failure leaves both unset. */
export async function loadMessageSettings(): Promise<MessageSettings> {
  try {
    const [settings, profile] = await Promise.all([settingsService.getSettings(), settingsService.getProfile()]);
    const template = typeof settings?.whatsappMessage === 'string' && settings.whatsappMessage !== '' ? settings.whatsappMessage : null;
    const company = profile?.companyName || settings?.companyName || null;
    return { template, companyName: company ? String(company) : null };
  } catch (error) {
    console.error('Error loading WhatsApp settings:', error);
    return { template: null, companyName: null };
  }
}

export function useMessageSettings(): MessageSettings {
  const [value, setValue] = useState<MessageSettings>({ template: null, companyName: null });
  useEffect(() => {
    let live = true;
    void loadMessageSettings().then((loaded) => live && setValue(loaded));
    return () => {
      live = false;
    };
  }, []);
  return value;
}
