/** The invoicing page's cached queries and the mark change. */
import { useMutation, useQuery, useQueryClient, type QueryKey } from '@tanstack/react-query';
import { invoicingService } from './api';
import { invoicingKeys } from './queryKeys';
import type { InvoicingOrder, InvoicingReport } from './types';

/** The service orders completed in `month`: the server filters them, the page never holds the rest. */
export function useCompletedOrders(month: string) {
  return useQuery({
    queryKey: invoicingKeys.completedOrders(month),
    queryFn: () => invoicingService.getCompletedOrders(month),
  });
}

export function useInvoicingReport(month: string) {
  return useQuery({ queryKey: invoicingKeys.report(month), queryFn: () => invoicingService.getReport(month) });
}

export { useProfile } from '../shell/settings';

export interface ToggleInvoiced {
  id: number;
  invoiced: boolean;
  /** The month whose list and summary show the order. */
  month: string;
}

interface Snapshot {
  orders: InvoicingOrder[] | undefined;
  report: InvoicingReport | undefined;
}

/** The list with one order's mark set; the same list when nothing changes. */
export function withMark(orders: InvoicingOrder[] | undefined, id: number, invoiced: boolean): InvoicingOrder[] | undefined {
  if (!orders) return orders;
  const at = orders.findIndex((os) => os.id === id);
  if (at < 0 || (orders[at]!.isInvoiced === true) === invoiced) return orders;
  const next = orders.slice();
  next[at] = { ...orders[at]!, isInvoiced: invoiced };
  return next;
}

/** The summary with the invoiced count moved by one, kept between 0 and the month's total. */
export function withInvoicedCount(report: InvoicingReport | undefined, delta: number): InvoicingReport | undefined {
  if (!report) return report;
  const invoiced = (report.invoicedOS ?? 0) + delta;
  return { ...report, invoicedOS: Math.max(0, Math.min(report.totalOS ?? invoiced, invoiced)) };
}

/**
 * Marks (invoiced true) or unmarks an order. The row and the summary's count change at once, in
 * the cache; a refusal puts both back as they were. Afterwards the summary is read again and
 * every other service-order list goes stale, but the month's list is not fetched again: one mark
 * must not cost the whole list.
 */
export function useToggleInvoiced() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ id, invoiced }: ToggleInvoiced) => (invoiced ? invoicingService.mark(id) : invoicingService.unmark(id)),
    onMutate: async ({ id, invoiced, month }: ToggleInvoiced): Promise<Snapshot> => {
      const ordersKey = invoicingKeys.completedOrders(month);
      const reportKey = invoicingKeys.report(month);
      // A read under way would answer the state from before the mark and overwrite it.
      await Promise.all([queryClient.cancelQueries({ queryKey: ordersKey }), queryClient.cancelQueries({ queryKey: reportKey })]);
      const orders = queryClient.getQueryData<InvoicingOrder[]>(ordersKey);
      const report = queryClient.getQueryData<InvoicingReport>(reportKey);
      const marked = withMark(orders, id, invoiced);
      if (marked !== orders) {
        queryClient.setQueryData(ordersKey, marked);
        queryClient.setQueryData(reportKey, withInvoicedCount(report, invoiced ? 1 : -1));
      }
      return { orders, report };
    },
    onError: (_error, { month }, snapshot) => {
      if (!snapshot) return;
      queryClient.setQueryData(invoicingKeys.completedOrders(month), snapshot.orders);
      queryClient.setQueryData(invoicingKeys.report(month), snapshot.report);
    },
    onSuccess: async (_data, { month }) => {
      const kept: QueryKey = invoicingKeys.completedOrders(month);
      await queryClient.invalidateQueries({ queryKey: invoicingKeys.all });
      await queryClient.invalidateQueries({
        queryKey: invoicingKeys.osAll,
        predicate: (query) => JSON.stringify(query.queryKey) !== JSON.stringify(kept),
      });
    },
  });
}
