/** The invoicing page's cached queries and the mark change. */
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { invoicingService } from './api';
import { invoicingKeys } from './queryKeys';

export function useCompletedOrders() {
  return useQuery({ queryKey: invoicingKeys.completedOrders(), queryFn: () => invoicingService.getCompletedOrders() });
}

export function useInvoicingReport(month: string) {
  return useQuery({ queryKey: invoicingKeys.report(month), queryFn: () => invoicingService.getReport(month) });
}

export { useProfile } from '../shell/settings';

/** Marks (invoiced true) or unmarks an order; then the invoicing keys, then the "os" keys, go stale. */
export function useToggleInvoiced() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ id, invoiced }: { id: number; invoiced: boolean }) =>
      invoiced ? invoicingService.mark(id) : invoicingService.unmark(id),
    onSuccess: async () => {
      await queryClient.invalidateQueries({ queryKey: invoicingKeys.all });
      await queryClient.invalidateQueries({ queryKey: invoicingKeys.osAll });
    },
  });
}
