/**
 * Cached views of service orders and the changes to them. After a change succeeds the keys it
 * names are marked stale and the views fetch again; a status change also moves the card in the
 * cached lists at once (the board's drop), and puts it back if the server refuses.
 */
import { useMutation, useQuery, useQueryClient, type QueryClient, type QueryKey } from '@tanstack/react-query';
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

/** Whether a list of this filter record holds orders of `status`. */
function listHolds(filters: OSFilters | undefined, status: string): boolean {
  const wanted = filters?.status;
  if (wanted === undefined) return true;
  return typeof wanted === 'string' ? wanted === status : wanted.includes(status);
}

/** What a status change did to the cached lists, to be undone if the server refuses it. */
interface Moved {
  lists: { key: QueryKey; index: number; before: ServiceOrder; removed: boolean }[];
  /** A list fetch was under way and stopped: its answer could have shown the card's old place. */
  stoppedFetch: boolean;
}

async function moveInLists(queryClient: QueryClient, id: number, status: string): Promise<Moved> {
  const stoppedFetch = queryClient.isFetching({ queryKey: osKeys.lists }) > 0;
  if (stoppedFetch) await queryClient.cancelQueries({ queryKey: osKeys.lists });
  const lists: Moved['lists'] = [];
  for (const [key, list] of queryClient.getQueriesData<ServiceOrder[]>({ queryKey: osKeys.lists })) {
    const index = list ? list.findIndex((os) => os.id === id) : -1;
    if (!list || index < 0) continue;
    const before = list[index]!;
    // A list filtered by status loses the card; the others show it under its new status.
    const removed = !listHolds(key[2] as OSFilters | undefined, status);
    queryClient.setQueryData<ServiceOrder[]>(
      key,
      removed ? list.filter((_, i) => i !== index) : list.map((os, i) => (i === index ? { ...os, status } : os)),
    );
    lists.push({ key, index, before, removed });
  }
  return { lists, stoppedFetch };
}

function putBack(queryClient: QueryClient, id: number, status: string, moved: Moved) {
  for (const { key, index, before, removed } of moved.lists) {
    queryClient.setQueryData<ServiceOrder[]>(key, (list) => {
      if (!list) return list;
      if (removed) return list.some((os) => os.id === id) ? list : [...list.slice(0, index), before, ...list.slice(index)];
      // Only while the card still shows this change: a later accepted move stands.
      return list.map((os) => (os.id === id && os.status === status ? before : os));
    });
  }
  if (moved.stoppedFetch) void queryClient.invalidateQueries({ queryKey: osKeys.lists });
}

/**
 * A status change: the card moves in the cached lists at once; the server's acceptance marks the
 * lists stale (the refreshed list reconciles), its refusal puts the card back, with no message.
 */
export function useUpdateOSStatus() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ id, status }: { id: number; status: string }) => serviceOrderService.updateStatus(id, status),
    onMutate: ({ id, status }) => moveInLists(queryClient, id, status),
    onError: (_error, { id, status }, moved) => {
      if (moved) putBack(queryClient, id, status, moved);
    },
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
