import { useState, type ComponentType } from 'react';
import { ConfirmDialog } from '../../shell/controls';
import { useRoute, type MessageSettings } from '../hooks';
import { LazyDialog, lazyNamed, Modal } from '../kit';
import { isFinishedRoute } from '../statuses';
import type { Route } from '../types';
import { ConfirmationBar } from './details/ConfirmationBar';
import { RouteSummary, useRouteSummary } from './details/RouteSummary';
import { StopList } from './details/StopList';
import { useRouteActions } from './details/useRouteActions';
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

/** One route's details: its facts, its stops, its expenses and the bar of what its status allows. */
export function RouteDetailsDialog({ routeId, ...props }: RouteDetailsDialogProps) {
  const route = useRoute(routeId).data;
  if (!route || !routeId) {
    return <Modal open={false} onOpenChange={() => undefined} title="" children={null} />;
  }
  return <RouteDetails key={route.id} route={route} {...props} />;
}

type RouteDetailsProps = Omit<RouteDetailsDialogProps, 'routeId'> & { route: Route };

function RouteDetails({ route, routes, messageSettings, ExpenseDialog, onClose, onEdit }: RouteDetailsProps) {
  const [pickerOpen, setPickerOpen] = useState(false);
  const [addingExpense, setAddingExpense] = useState(false);
  const [mapOpen, setMapOpen] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const { date } = useRouteSummary(route);
  const actions = useRouteActions(route, () => {
    setConfirmDelete(false);
    onClose();
  });
  const stops = route.routeServiceOrders ?? [];

  return (
    <>
      <Modal
        open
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
          <RouteSummary route={route} />
          {route.travelModel === 'straightLineFallback' && (
            <p className="text-sm text-muted-foreground" role="note" data-field="travel-model">
              O serviço de rotas não respondeu: distância e horários desta rota foram estimados em linha reta. Edite a rota mais tarde para
              planejá-la de novo.
            </p>
          )}
          <StopList route={route} messageSettings={messageSettings} />
          <RouteExpenses
            routeId={route.id}
            finished={isFinishedRoute(route.status)}
            ExpenseDialog={ExpenseDialog}
            adding={addingExpense}
            onAddingChange={setAddingExpense}
          />
        </div>
        <ConfirmationBar
          route={route}
          actions={actions}
          onAddOrders={() => setPickerOpen(true)}
          onAddExpense={() => setAddingExpense(true)}
          onShowMap={() => setMapOpen(true)}
          onClose={onClose}
          onEdit={onEdit}
          onDelete={() => setConfirmDelete(true)}
        />
      </Modal>

      <ServiceOrderPicker
        open={pickerOpen}
        selectedIds={stops.map((s) => Number(s.serviceOrderId))}
        routes={routes}
        onClose={() => setPickerOpen(false)}
        onPick={(ids) => {
          setPickerOpen(false);
          void actions.addPicked(ids);
        }}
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
        isLoading={actions.deletePending}
        onConfirm={() => void actions.removeRoute()}
      />
    </>
  );
}
