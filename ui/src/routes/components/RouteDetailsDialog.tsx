import { ArrowDown, ArrowUp, Check, MessageCircle, Trash2 } from 'lucide-react';
import { useEffect, useState, type ComponentType } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { openExternal } from '../../shell/bridge';
import { config } from '../../shell/config';
import { ConfirmDialog } from '../../shell/controls';
import { formatRouteDate } from '../../shell/format';
import { useSessionStore } from '../../shell/session/sessionStore';
import { toast } from '../../shell/toasts';
import { routeOrderReads, routeService } from '../api';
import {
  formatKm,
  movedIds,
  stopAddressLine,
  stopCustomer,
  stopField,
  stopHeading,
  stopPhone,
  type AddressParts,
} from '../display';
import { getApiErrorMessage } from '../errors';
import { useArrivalEstimates, useDeleteRoute, useRoute, useRouteChanges, type MessageSettings } from '../hooks';
import { Badge, Button, LazyDialog, lazyNamed, Modal } from '../kit';
import { renderVisitMessage, visitMessageLink } from '../message';
import { routeKeys } from '../queryKeys';
import { isFinishedRoute } from '../statuses';
import type { Route, RouteStop } from '../types';
import { RouteStatusBadge } from './RouteCard';
import { RouteExpenses, type ExpenseEditorProps } from './RouteExpenses';
import { ServiceOrderPicker } from './ServiceOrderPicker';

export type { ExpenseEditorProps } from './RouteExpenses';

// The map library is fetched only when a map is first opened.
const RouteMapDialog = lazyNamed(() => import('./RouteMapDialog'), 'RouteMapDialog');

export interface RouteDetailsDialogProps {
  routeId: number | null;
  routes: readonly Route[];
  messageSettings: MessageSettings;
  ExpenseDialog: ComponentType<ExpenseEditorProps>;
  onClose(): void;
  onEdit(route: Route): void;
}

type AddressCache = Record<number, AddressParts>;

const iconButton = 'rounded p-1.5 hover:bg-accent disabled:pointer-events-none disabled:opacity-40';

export function RouteDetailsDialog({ routeId, routes, messageSettings, ExpenseDialog, onClose, onEdit }: RouteDetailsDialogProps) {
  const route = useRoute(routeId).data;
  const queryClient = useQueryClient();
  const changes = useRouteChanges();
  const deleteRoute = useDeleteRoute();
  const user = useSessionStore((s) => s.user);
  const { arrivals, calculating } = useArrivalEstimates(route);
  const [cache, setCache] = useState<AddressCache>({});
  const [pickerOpen, setPickerOpen] = useState(false);
  const [addingExpense, setAddingExpense] = useState(false);
  const [mapOpen, setMapOpen] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [confirmingAll, setConfirmingAll] = useState(false);

  // The cache lives as long as the dialog (one route) and only grows.
  useEffect(() => setCache({}), [routeId]);

  useEffect(() => {
    if (!route) return;
    const missing = (route.routeServiceOrders ?? []).filter(
      (s) => s.serviceOrderId && !s.serviceOrder?.customerAddress && !(Number(s.serviceOrderId) in cache),
    );
    for (const stop of missing) {
      const id = Number(stop.serviceOrderId);
      routeOrderReads
        .getOne(id)
        .then((os) => {
          const a = os?.customerAddress;
          if (a) setCache((c) => ({ ...c, [id]: { addressLine1: a.addressLine1, number: a.number, neighborhood: a.neighborhood } }));
        })
        .catch(() => undefined);
    }
    // Fetched whenever the route is (re)loaded.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [route]);

  const open = routeId !== null;
  const refetch = () => queryClient.invalidateQueries({ queryKey: routeKeys.detail(routeId ?? 0) });

  if (!route || !routeId) {
    return <Modal open={false} onOpenChange={() => undefined} title="" children={null} />;
  }

  const stops = route.routeServiceOrders ?? [];
  const finished = isFinishedRoute(route.status);
  const status = route.status ?? '';
  const n = stops.length;
  const k = stops.filter((s) => s.confirmed).length;
  const km = formatKm(route.estimatedKm);
  const date = formatRouteDate(route.routeDate);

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
      void refetch();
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
  const addPicked = async (picked: number[]) => {
    const onRoute = new Set(stops.map((s) => Number(s.serviceOrderId)));
    const fresh = picked.filter((id) => !onRoute.has(id));
    setPickerOpen(false);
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
      void refetch();
    }
  };
  const removeRoute = async () => {
    try {
      await deleteRoute.mutateAsync(routeId);
      toast.success('Rota excluída!');
      setConfirmDelete(false);
      onClose();
    } catch {
      toast.error('Erro ao excluir rota');
    }
  };
  const sendMessage = async (stop: RouteStop) => {
    const phone = stopPhone(stop);
    if (!phone) return;
    const own = stop.serviceOrder?.customerAddress;
    const cached = cache[Number(stop.serviceOrderId)];
    let address = {
      street: own?.addressLine1 || cached?.addressLine1,
      number: own?.number || cached?.number,
      neighborhood: own?.neighborhood || cached?.neighborhood,
    };
    if (!address.street && stop.serviceOrderId) {
      try {
        const os = await routeOrderReads.getOne(Number(stop.serviceOrderId));
        const a = os?.customerAddress;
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

  const canChangeStops = !finished && status !== 'Confirmada';
  const showConfirmButton = !finished && status !== 'Confirmada';

  return (
    <>
      <Modal
        open={open}
        onOpenChange={(next) => !next && onClose()}
        title={
          <span className="flex items-center gap-2">
            Rota: {date} <RouteStatusBadge status={route.status} />
          </span>
        }
        description="Detalhes da rota planejada"
        className="max-w-3xl"
      >
        <div className="flex min-h-0 flex-1 flex-col gap-5 overflow-y-auto pr-1">
          <dl className="grid grid-cols-2 gap-3 text-sm md:grid-cols-4">
            <div>
              <dt className="text-muted-foreground">Data</dt>
              <dd className="font-medium">{date}</dd>
            </div>
            <div>
              <dt className="text-muted-foreground">Horário</dt>
              <dd className="font-medium">{`${route.startTime ?? ''} - ${route.endTime ?? ''}`}</dd>
            </div>
            <div>
              <dt className="text-muted-foreground">Veículo</dt>
              <dd className="font-medium">{route.vehiclePlate || 'Não informado'}</dd>
            </div>
            <div>
              <dt className="text-muted-foreground">Total OS</dt>
              <dd className="font-medium">{n} OS</dd>
            </div>
          </dl>
          <div className="text-sm">
            <p className="text-muted-foreground">Endereço de Partida</p>
            <p className="font-medium">{route.startAddress?.addressLine1 || 'Não definido'}</p>
            {route.startAddress?.number && <p>Nº {route.startAddress.number}</p>}
            {route.startAddress?.neighborhood && <p>{`${route.startAddress.neighborhood}, ${route.startAddress.city ?? ''}`}</p>}
          </div>
          {km && (
            <div className="text-sm">
              <p className="text-muted-foreground">Distância Estimada</p>
              <p className="font-medium" data-field="km">
                {km}
              </p>
            </div>
          )}

          <section className="flex flex-col gap-2" aria-label="Ordens de Serviço">
            <div className="flex items-center justify-between">
              <h3 className="font-semibold">Ordens de Serviço</h3>
              {showConfirmButton && n > 0 && (
                <Button variant="outline" disabled={k === n || confirmingAll} onClick={() => void confirmAll()}>
                  {k === n ? 'Todas Confirmadas' : 'Confirmar Todas'}
                </Button>
              )}
            </div>
            {n === 0 ? (
              <p className="text-sm text-muted-foreground">Nenhuma OS adicionada a esta rota.</p>
            ) : (
              <ol className="flex flex-col gap-2">
                {stops.map((stop, i) => {
                  const phone = stopPhone(stop);
                  const arrival = arrivals.get(i) ?? stop.plannedVisitTime;
                  return (
                    <li
                      key={`${stop.id ?? ''}-${stop.serviceOrderId}`}
                      data-stop-os={stop.serviceOrderId}
                      className="flex items-start gap-3 rounded-md border p-3"
                    >
                      <span
                        className="flex size-7 shrink-0 items-center justify-center rounded-full text-xs font-semibold text-white"
                        style={{ backgroundColor: stop.confirmed ? '#3B82F6' : '#6B7280' }}
                        data-confirmed={stop.confirmed ? 'true' : 'false'}
                      >
                        {i + 1}
                      </span>
                      <div className="flex min-w-0 flex-1 flex-col gap-0.5 text-sm">
                        <div className="flex items-center gap-2">
                          <span className="font-medium">{stopHeading(stop)}</span>
                          <Badge>{stopField(stop, 'status') ?? 'Pendente'}</Badge>
                        </div>
                        <span>{stopCustomer(stop) ?? 'Cliente não informado'}</span>
                        <span className="text-muted-foreground">{stopAddressLine(stop, cache[Number(stop.serviceOrderId)])}</span>
                        {stop.plannedVisitTime && (
                          <span className="text-muted-foreground" data-field="arrival">
                            {calculating ? 'Calculando...' : `Chegada: ${arrival}`}
                          </span>
                        )}
                      </div>
                      {!finished && (
                        <div className="flex items-center gap-0.5">
                          {status === 'Rascunho' && phone && (
                            <button
                              type="button"
                              title="Contatar no WhatsApp"
                              aria-label="Contatar no WhatsApp"
                              className={iconButton}
                              onClick={() => void sendMessage(stop)}
                            >
                              <MessageCircle className="size-4 text-green-600" aria-hidden />
                            </button>
                          )}
                          {canChangeStops && (
                            <>
                              <button
                                type="button"
                                title={stop.confirmed ? 'Confirmado - Clique para desconfirmar' : 'Clique para confirmar'}
                                aria-label={stop.confirmed ? 'Confirmado - Clique para desconfirmar' : 'Clique para confirmar'}
                                aria-pressed={!!stop.confirmed}
                                className={`${iconButton} ${stop.confirmed ? 'bg-green-600 text-white hover:bg-green-700' : ''}`}
                                onClick={() => void toggle(stop)}
                              >
                                <Check className="size-4" aria-hidden />
                              </button>
                              <button
                                type="button"
                                title="Remover da rota"
                                aria-label="Remover da rota"
                                className={iconButton}
                                onClick={() => void remove(stop)}
                              >
                                <Trash2 className="size-4" aria-hidden />
                              </button>
                              <button
                                type="button"
                                title="Mover para cima"
                                aria-label="Mover para cima"
                                className={iconButton}
                                disabled={i === 0}
                                onClick={() => void move(i, -1)}
                              >
                                <ArrowUp className="size-4" aria-hidden />
                              </button>
                              <button
                                type="button"
                                title="Mover para baixo"
                                aria-label="Mover para baixo"
                                className={iconButton}
                                disabled={i === n - 1}
                                onClick={() => void move(i, 1)}
                              >
                                <ArrowDown className="size-4" aria-hidden />
                              </button>
                            </>
                          )}
                        </div>
                      )}
                    </li>
                  );
                })}
              </ol>
            )}
          </section>

          <RouteExpenses
            routeId={routeId}
            finished={finished}
            ExpenseDialog={ExpenseDialog}
            adding={addingExpense}
            onAddingChange={setAddingExpense}
          />
        </div>

        <div className="flex flex-wrap items-center justify-between gap-2 border-t pt-4">
          <div className="flex flex-wrap gap-2">
            {!finished && (
              <>
                {(status === 'Rascunho' || status === 'Planejada') && (
                  <Button variant="outline" onClick={() => setPickerOpen(true)}>
                    Adicionar OS
                  </Button>
                )}
                <Button variant="outline" onClick={() => setAddingExpense(true)}>
                  Adicionar Despesa
                </Button>
                {showConfirmButton && (
                  <Button disabled={changes.confirm.isPending || (k > 0 && k < n)} onClick={() => void confirmRoute()}>
                    {k === n ? 'Confirmar Rota' : `Confirmar (${k}/${n})`}
                  </Button>
                )}
                {status === 'Confirmada' && (
                  <Button disabled={changes.finalize.isPending} onClick={() => void finalize()}>
                    Finalizar Rota
                  </Button>
                )}
              </>
            )}
          </div>
          <div className="flex flex-wrap gap-2">
            {!finished && status === 'Confirmada' && (
              <Button variant="outline" onClick={() => setMapOpen(true)}>
                Ver Trajeto
              </Button>
            )}
            <Button variant="outline" onClick={onClose}>
              Fechar
            </Button>
            {!finished && status === 'Planejada' && (
              <Button variant="outline" onClick={() => onEdit(route)}>
                Editar
              </Button>
            )}
            {!finished && (status === 'Rascunho' || status === 'Planejada' || status === 'Cancelada') && (
              <Button variant="outline" className="text-red-600" onClick={() => setConfirmDelete(true)}>
                Excluir
              </Button>
            )}
          </div>
        </div>
      </Modal>

      <ServiceOrderPicker
        open={pickerOpen}
        selectedIds={stops.map((s) => Number(s.serviceOrderId))}
        routes={routes}
        onClose={() => setPickerOpen(false)}
        onPick={(ids) => void addPicked(ids)}
      />
      <LazyDialog open={mapOpen}>
        <RouteMapDialog open={mapOpen} route={route} onClose={() => setMapOpen(false)} />
      </LazyDialog>
      <ConfirmDialog
        open={confirmDelete}
        onOpenChange={setConfirmDelete}
        title="Excluir Rota?"
        description="Esta ação não pode ser desfeita. A rota e todas as ordens de serviço associadas serão removidas."
        confirmText="Excluir"
        cancelText="Cancelar"
        destructive
        isLoading={deleteRoute.isPending}
        onConfirm={() => void removeRoute()}
      />
    </>
  );
}
