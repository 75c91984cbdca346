import { ArrowDown, ArrowUp, Check, MessageCircle, Trash2 } from 'lucide-react';
import { stopAddressLine, stopCustomer, stopField, stopHeading, stopPhone, type AddressParts } from '../../display';
import { Tip } from '../../../shell/controls';
import { Badge } from '../../kit';
import type { RouteStop } from '../../types';
import { messageOffered } from '../../statuses';

const iconButton = 'rounded p-1.5 hover:bg-accent disabled:pointer-events-none disabled:opacity-40';

export interface StopRowProps {
  stop: RouteStop;
  index: number;
  count: number;
  status: string;
  finished: boolean;
  /** Confirming, removing and moving: only before the route is confirmed. */
  canChange: boolean;
  arrival: string | null | undefined;
  calculating: boolean;
  address: AddressParts | undefined;
  onMessage(stop: RouteStop): void;
  onToggle(stop: RouteStop): void;
  onRemove(stop: RouteStop): void;
  onMove(index: number, direction: -1 | 1): void;
}

/** One stop: its place in the order, the order's heading, customer, address and arrival, and its buttons. */
export function StopRow({ stop, index, count, status, finished, canChange, arrival, calculating, address, ...on }: StopRowProps) {
  const phone = stopPhone(stop);
  return (
    <li data-stop-os={stop.serviceOrderId} className="flex items-start gap-3 rounded-md border p-3">
      <span
        className="flex size-7 shrink-0 items-center justify-center rounded-full text-xs font-semibold text-white"
        style={{ backgroundColor: stop.confirmed ? '#3B82F6' : '#6B7280' }}
        data-confirmed={stop.confirmed ? 'true' : 'false'}
      >
        {index + 1}
      </span>
      <div className="flex min-w-0 flex-1 flex-col gap-0.5 text-sm">
        <div className="flex items-center gap-2">
          <span className="font-medium">{stopHeading(stop)}</span>
          <Badge>{stopField(stop, 'status') ?? 'Pendente'}</Badge>
        </div>
        <span>{stopCustomer(stop) ?? 'Cliente não informado'}</span>
        <span className="text-muted-foreground">{stopAddressLine(stop, address)}</span>
        {stop.plannedVisitTime && (
          <span className="text-muted-foreground" data-field="arrival">
            {calculating ? 'Calculando...' : `Chegada: ${arrival}`}
          </span>
        )}
      </div>
      {!finished && (
        <div className="flex items-center gap-0.5">
          {messageOffered(status) && phone && (
            <Tip label="Contatar no WhatsApp">
              <button type="button" aria-label="Contatar no WhatsApp" className={iconButton} onClick={() => on.onMessage(stop)}>
                <MessageCircle className="size-4 text-green-600" aria-hidden />
              </button>
            </Tip>
          )}
          {canChange && (
            <>
              <Tip label={stop.confirmed ? 'Confirmado - Clique para desconfirmar' : 'Clique para confirmar'}>
                <button
                  type="button"
                  aria-label={stop.confirmed ? 'Confirmado - Clique para desconfirmar' : 'Clique para confirmar'}
                  aria-pressed={!!stop.confirmed}
                  className={`${iconButton} ${stop.confirmed ? 'bg-green-600 text-white hover:bg-green-700' : ''}`}
                  onClick={() => on.onToggle(stop)}
                >
                  <Check className="size-4" aria-hidden />
                </button>
              </Tip>
              <Tip label="Remover da rota">
                <button type="button" aria-label="Remover da rota" className={iconButton} onClick={() => on.onRemove(stop)}>
                  <Trash2 className="size-4" aria-hidden />
                </button>
              </Tip>
              <Tip label="Mover para cima">
                <button
                  type="button"
                  aria-label="Mover para cima"
                  className={iconButton}
                  disabled={index === 0}
                  onClick={() => on.onMove(index, -1)}
                >
                  <ArrowUp className="size-4" aria-hidden />
                </button>
              </Tip>
              <Tip label="Mover para baixo">
                <button
                  type="button"
                  aria-label="Mover para baixo"
                  className={iconButton}
                  disabled={index === count - 1}
                  onClick={() => on.onMove(index, 1)}
                >
                  <ArrowDown className="size-4" aria-hidden />
                </button>
              </Tip>
            </>
          )}
        </div>
      )}
    </li>
  );
}
