/**
 * Cached views of service orders and the changes to them. Nothing is patched into the cache:
 * after a change succeeds the keys it names are marked stale and the views fetch again.
 */
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { serviceOrderService, osKeys } from '../shell/records';
import { mark, PERF_MARKS } from './perfMarks';
import type { OSFilters, ServiceOrder, ServiceOrderPayload } from '../shell/records';

/** The list of one filter record; shared with the start-up prefetch, so both fill one entry. */
export function serviceOrderListQuery(filters: OSFilters = {}) {
  return {
    queryKey: osKeys.list(filters),
    queryFn: async () => {
      const list = await serviceOrderService.getAll(filters);
      mark(PERF_MARKS.listParsed);
      return list;
    },
  };
}

export function useServiceOrders(filters: OSFilters = {}) {
  return useQuery(serviceOrderListQuery(filters));
}

/** One service order, fetched again whenever ["os"] is marked stale; only when an id is given. */
export function useServiceOrder(id: number | null | undefined) {
  return useQuery({
    queryKey: osKeys.detail(id ?? 0),
    queryFn: () => serviceOrderService.getById(id as number),
    enabled: id !== null && id !== undefined,
  });
}

/** A step run with each created record before the create counts as done (the folder step); it never fails the create. */
export type AfterCreateStep = (created: ServiceOrder) => Promise<unknown>;

export function useCreateServiceOrder(afterCreate?: AfterCreateStep) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (payload: ServiceOrderPayload) => {
      const created = await serviceOrderService.create(payload);
      if (afterCreate) {
        try {
          await afterCreate(created);
        } catch (error) {
          console.error('[createOSFolder]', error);
        }
      }
      return created;
    },
    onSuccess: () => queryClient.invalidateQueries({ queryKey: osKeys.all }),
  });
}

// ["os"] is a prefix of ["os", "detail", id], so marking it stale refreshes the record as well.
export function useUpdateServiceOrder() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ id, payload }: { id: number; payload: ServiceOrderPayload }) => serviceOrderService.update(id, payload),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: osKeys.all }),
  });
}

export function useDeleteServiceOrder() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (id: number) => serviceOrderService.delete(id),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: osKeys.all }),
  });
}

/**
 * A status change: the card keeps its column until the server has accepted the change and the
 * refreshed list shows it in the new one; a refusal leaves everything as it was.
 */
export function useUpdateOSStatus() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ id, status }: { id: number; status: string }) => serviceOrderService.updateStatus(id, status),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: osKeys.all }),
  });
}

export function usePauseDeadline() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (id: number) => serviceOrderService.pauseDeadline(id),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: osKeys.all }),
  });
}

export function useResumeDeadline() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (id: number) => serviceOrderService.resumeDeadline(id),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: osKeys.all }),
  });
}
