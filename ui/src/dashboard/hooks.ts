/** The dashboard's cached queries and its two note changes, each refreshing the note list when done. */
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { dashboardService } from './api';
import type { NoteBody } from './notes';
import { dashboardKeys } from './queryKeys';

export function useDashboardStats(year: number, month: number) {
  return useQuery({ queryKey: dashboardKeys.stats(year, month), queryFn: () => dashboardService.getStats(year, month) });
}

export function useDashboardWarnings() {
  return useQuery({ queryKey: dashboardKeys.warnings(), queryFn: () => dashboardService.getWarnings() });
}

export function useMonthlyCounts(year: number, month: number) {
  return useQuery({ queryKey: dashboardKeys.monthly(year, month), queryFn: () => dashboardService.getMonthly(year, month) });
}

export function useInvoicingExpenses(year: number, month: number) {
  return useQuery({
    queryKey: dashboardKeys.invoicingExpenses(year, month),
    queryFn: () => dashboardService.getInvoicingExpenses(year, month),
  });
}

export function useDashboardNotes() {
  return useQuery({ queryKey: dashboardKeys.notes(), queryFn: () => dashboardService.getNotes() });
}

export function useCreateNote() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (body: NoteBody) => dashboardService.createNote(body),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: dashboardKeys.notes() }),
  });
}

export function useDeleteNote() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (id: number | string) => dashboardService.deleteNote(id),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: dashboardKeys.notes() }),
  });
}
