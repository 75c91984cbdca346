/** What the stop list does: confirm, remove and move one stop, confirm them all, message a customer. */
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { openExternal } from '../../../shell/bridge';
import { config } from '../../../shell/config';
import { useSessionStore } from '../../../shell/session/sessionStore';
import { toast } from '../../../shell/toasts';
import { routeService } from '../../api';
import { movedIds, stopCustomer, stopPhone, type AddressParts } from '../../display';
import { useRouteChanges, type MessageSettings } from '../../hooks';
import { renderVisitMessage, visitMessageLink } from '../../message';
import { routeKeys } from '../../queryKeys';
import type { Route, RouteStop } from '../../types';
import { fetchStopAddress } from './stopAddresses';

export function useStopActions(route: Route, messageSettings: MessageSettings, addresses: Map<number, AddressParts>) {
  const routeId = route.id;
  const stops = route.routeServiceOrders ?? [];
  const queryClient = useQueryClient();
  const changes = useRouteChanges();
  const user = useSessionStore((s) => s.user);
  const [confirmingAll, setConfirmingAll] = useState(false);

  const toggle = async (stop: RouteStop) => {
    try {
      await changes.setConfirmed.mutateAsync({ routeId, serviceOrderId: Number(stop.serviceOrderId), confirmed: !stop.confirmed });
      toast.success(stop.confirmed ? 'Confirmação removida' : 'OS confirmada');
    } catch {
      toast.error('Erro ao atualizar');
    }
  };
  const remove = async (stop: RouteStop) => {
    try {
      await changes.remove.mutateAsync({ routeId, serviceOrderId: Number(stop.serviceOrderId) });
      toast.success('OS removida da rota');
    } catch {
      toast.error('Erro ao remover OS');
    }
  };
  const move = async (index: number, direction: -1 | 1) => {
    const ids = movedIds(stops, index, direction);
    if (!ids) return;
    try {
      await changes.reorder.mutateAsync({ routeId, ids });
      toast.success('Ordem atualizada');
      void queryClient.invalidateQueries({ queryKey: routeKeys.detail(routeId) });
    } catch {
      toast.error('Erro ao reordenar');
    }
  };
  const confirmAll = async () => {
    setConfirmingAll(true);
    try {
      for (const stop of stops) {
        await routeService.updateServiceOrder(routeId, Number(stop.serviceOrderId), { confirmed: true });
      }
      toast.success('Todas as OS confirmadas!');
    } catch {
      toast.error('Erro ao confirmar OS');
    } finally {
      setConfirmingAll(false);
      void changes.refreshRoutes();
    }
  };
  const sendMessage = async (stop: RouteStop) => {
    const phone = stopPhone(stop);
    if (!phone) return;
    const own = stop.serviceOrder?.customerAddress;
    const cached = addresses.get(Number(stop.serviceOrderId));
    let address = {
      street: own?.addressLine1 || cached?.addressLine1,
      number: own?.number || cached?.number,
      neighborhood: own?.neighborhood || cached?.neighborhood,
    };
    if (!address.street && stop.serviceOrderId) {
      try {
        const a = await fetchStopAddress(queryClient, Number(stop.serviceOrderId));
        if (a) address = { street: a.addressLine1, number: a.number, neighborhood: a.neighborhood };
      } catch (error) {
        console.error('Failed to fetch OS', error);
      }
    }
    const message = renderVisitMessage({
      template: messageSettings.template,
      engineerName: user?.name,
      companyName: messageSettings.companyName || (user?.companyName ?? null),
      customer: stopCustomer(stop),
      routeDate: route.routeDate,
      time: stop.plannedVisitTime || route.startTime,
      address,
    });
    const link = visitMessageLink(config.whatsappBaseUrl, phone, message);
    console.log('Opening WhatsApp:', link);
    await openExternal(link);
  };

  return { toggle, remove, move, confirmAll, confirmingAll, sendMessage };
}
