import { Button } from '../../kit';
import { placedStopCount } from '../../mapPoints';
import { isFinishedRoute } from '../../statuses';
import type { Route } from '../../types';
import type { useRouteActions } from './useRouteActions';

export interface ConfirmationBarProps {
  route: Route;
  actions: ReturnType<typeof useRouteActions>;
  onAddOrders(): void;
  onAddExpense(): void;
  onShowMap(): void;
  onClose(): void;
  onEdit(route: Route): void;
  onDelete(): void;
}

/** The bottom bar: what the route's status allows (add, confirm, finalize, map, edit, delete) and "Fechar". */
export function ConfirmationBar({ route, actions, onAddOrders, onAddExpense, onShowMap, onClose, onEdit, onDelete }: ConfirmationBarProps) {
  const finished = isFinishedRoute(route.status);
  const status = route.status ?? '';
  const { confirmed: k, total: n } = actions;
  return (
    <div className="flex flex-wrap items-center justify-between gap-2 border-t pt-4">
      <div className="flex flex-wrap gap-2">
        {!finished && (
          <>
            {(status === 'Rascunho' || status === 'Planejada') && (
              <Button variant="outline" onClick={onAddOrders}>
                Adicionar OS
              </Button>
            )}
            <Button variant="outline" onClick={onAddExpense}>
              Adicionar Despesa
            </Button>
            {status !== 'Confirmada' && (
              <Button disabled={actions.confirmPending || (k > 0 && k < n)} onClick={() => void actions.confirmRoute()}>
                {k === n ? 'Confirmar Rota' : `Confirmar (${k}/${n})`}
              </Button>
            )}
            {status === 'Confirmada' && (
              <Button disabled={actions.finalizePending} onClick={() => void actions.finalize()}>
                Finalizar Rota
              </Button>
            )}
          </>
        )}
      </div>
      <div className="flex flex-wrap gap-2">
        {placedStopCount(route) > 0 && (
          <Button variant="outline" onClick={onShowMap}>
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
          <Button variant="outline" className="text-red-600" onClick={onDelete}>
            Excluir
          </Button>
        )}
      </div>
    </div>
  );
}
