/** The dashboard's cached queries and its two note changes, each refreshing the note list when done. */
import { keepPreviousData, useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { dashboardService } from './api';
import type { NoteBody } from './notes';
import { dashboardKeys } from './queryKeys';

// The month-bound queries keep the month shown until the next one arrives (`isPlaceholderData`
// meanwhile), so that changing the month reloads the parts that depend on it, not the page.

export function useDashboardStats(year: number, month: number) {
  return useQuery({
    queryKey: dashboardKeys.stats(year, month),
    queryFn: () => dashboardService.getStats(year, month),
    placeholderData: keepPreviousData,
  });
}

export function useDashboardWarnings() {
  return useQuery({ queryKey: dashboardKeys.warnings(), queryFn: () => dashboardService.getWarnings() });
}

export function useMonthlyCounts(year: number, month: number) {
  return useQuery({
    queryKey: dashboardKeys.monthly(year, month),
    queryFn: () => dashboardService.getMonthly(year, month),
    placeholderData: keepPreviousData,
  });
}

export function useInvoicingExpenses(year: number, month: number) {
  return useQuery({
    queryKey: dashboardKeys.invoicingExpenses(year, month),
    queryFn: () => dashboardService.getInvoicingExpenses(year, month),
    placeholderData: keepPreviousData,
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
