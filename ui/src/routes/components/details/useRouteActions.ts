/** What the dialog's bottom bar does to the whole route: add orders, confirm, finalize, delete. */
import { useQueryClient } from '@tanstack/react-query';
import { toast } from '../../../shell/toasts';
import { routeService } from '../../api';
import { getApiErrorMessage } from '../../errors';
import { useDeleteRoute, useRouteChanges } from '../../hooks';
import { routeKeys } from '../../queryKeys';
import type { Route } from '../../types';

export function useRouteActions(route: Route, onDeleted: () => void) {
  const routeId = route.id;
  const stops = route.routeServiceOrders ?? [];
  const queryClient = useQueryClient();
  const changes = useRouteChanges();
  const deleteRoute = useDeleteRoute();
  const n = stops.length;
  const k = stops.filter((s) => s.confirmed).length;

  const confirmRoute = async () => {
    if (k < n) {
      toast.error('Confirme todas as OS antes de confirmar a rota');
      return;
    }
    try {
      await changes.confirm.mutateAsync(routeId);
      toast.success('Rota confirmada com sucesso!');
    } catch (error) {
      toast.error(getApiErrorMessage(error, 'Erro ao confirmar rota'));
    }
  };
  const finalize = async () => {
    try {
      await changes.finalize.mutateAsync(routeId);
      toast.success('Rota finalizada com sucesso!');
    } catch (error) {
      toast.error(getApiErrorMessage(error, 'Erro ao finalizar rota'));
    }
  };
  /** Adds the picked orders not on the route yet, one call each. */
  const addPicked = async (picked: number[]) => {
    const onRoute = new Set(stops.map((s) => Number(s.serviceOrderId)));
    const fresh = picked.filter((id) => !onRoute.has(id));
    if (fresh.length === 0) {
      toast.info('Todas as OS selecionadas já estão na rota');
      return;
    }
    try {
      for (const id of fresh) await routeService.addServiceOrder(routeId, id);
      toast.success(`${fresh.length} OS adicionada(s) à rota`);
    } catch {
      toast.error('Erro ao adicionar OS');
    } finally {
      void changes.refreshRoutes();
      void queryClient.invalidateQueries({ queryKey: routeKeys.detail(routeId) });
    }
  };
  const removeRoute = async () => {
    try {
      await deleteRoute.mutateAsync(routeId);
      toast.success('Rota excluída!');
      onDeleted();
    } catch {
      toast.error('Erro ao excluir rota');
    }
  };

  return {
    confirmed: k,
    total: n,
    confirmRoute,
    confirmPending: changes.confirm.isPending,
    finalize,
    finalizePending: changes.finalize.isPending,
    addPicked,
    removeRoute,
    deletePending: deleteRoute.isPending,
  };
}
