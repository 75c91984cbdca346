import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useSessionStore } from '../shell/session/sessionStore';
import { typologyService } from './api';
import { typologyKeys } from './queryKeys';
import type { TypologyFormValues } from './types';

/** The management list of the signed-in user; the search is sent even when empty. */
export function useManagedTypologies(search: string) {
  const userId = useSessionStore((s) => s.user?.id);
  return useQuery({
    queryKey: typologyKeys.management(userId ?? '', search),
    queryFn: () => typologyService.getAll({ search }),
    enabled: userId !== undefined && userId !== null,
  });
}

function useInvalidateManagement() {
  const queryClient = useQueryClient();
  const userId = useSessionStore((s) => s.user?.id);
  return () => queryClient.invalidateQueries({ queryKey: typologyKeys.user(userId ?? '') });
}

export function useSaveTypology() {
  const invalidate = useInvalidateManagement();
  return useMutation({
    mutationFn: ({ id, values }: { id: number | null; values: TypologyFormValues }) =>
      id === null ? typologyService.create(values) : typologyService.update(id, values),
    onSuccess: invalidate,
  });
}

export function useDeleteTypology() {
  const invalidate = useInvalidateManagement();
  return useMutation({ mutationFn: (id: number) => typologyService.delete(id), onSuccess: invalidate });
}
