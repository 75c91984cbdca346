import { Calendar, Car, ChevronRight, Clock, MapPin } from 'lucide-react';
import { useState } from 'react';
import { ConfirmDialog } from '../../shell/controls';
import { toast } from '../../shell/toasts';
import { formatRouteDate } from '../../shell/format';
import { cutTime, formatKm, osCountLabel, routeStopCount } from '../display';
import { useRouteChanges } from '../hooks';
import { Badge, Button } from '../kit';
import { routeStatusColor } from '../statuses';
import type { Route } from '../types';

export function RouteStatusBadge({ status }: { status: string | undefined }) {
  return <Badge style={{ backgroundColor: routeStatusColor(status), color: '#FFFFFF', borderColor: 'transparent' }}>{status ?? ''}</Badge>;
}

/** One route of the routes page; pressing it (outside its button) opens the route's details. */
export function RouteCard({ route, onOpen }: { route: Route; onOpen(id: number): void }) {
  const { confirm, refreshRoutes } = useRouteChanges();
  const [asking, setAsking] = useState(false);
  const km = formatKm(route.estimatedKm);
  const address = route.startAddress?.addressLine1
    ? `${route.startAddress.addressLine1}${route.startAddress.number ? `, ${route.startAddress.number}` : ''}`
    : null;

  const confirmRoute = async () => {
    try {
      await confirm.mutateAsync(route.id);
      toast.success('Rota confirmada com sucesso');
      void refreshRoutes();
    } catch {
      toast.error('Erro ao confirmar rota');
    } finally {
      setAsking(false);
    }
  };

  return (
    <>
      <article
        data-route-id={route.id}
        aria-label={`Rota #${route.id}`}
        className="flex cursor-pointer flex-col gap-3 rounded-lg border bg-card p-4 text-card-foreground shadow-sm hover:shadow-md"
        onClick={() => onOpen(route.id)}
        onKeyDown={(e) => {
          if (e.target === e.currentTarget && (e.key === 'Enter' || e.key === ' ')) {
            e.preventDefault();
            onOpen(route.id);
          }
        }}
        tabIndex={0}
      >
        <div className="flex items-center justify-between gap-2">
          <div className="flex items-center gap-2">
            <h3 className="font-semibold">Rota #{route.id}</h3>
            <RouteStatusBadge status={route.status} />
          </div>
          <ChevronRight className="size-4 text-muted-foreground" aria-hidden />
        </div>
        <div className="flex flex-col gap-1.5 text-sm text-muted-foreground">
          <span className="flex items-center gap-2">
            <Calendar className="size-4" aria-hidden />
            <span data-field="date">{formatRouteDate(route.routeDate)}</span>
          </span>
          <span className="flex items-center gap-2">
            <Clock className="size-4" aria-hidden />
            <span data-field="times">{`${cutTime(route.startTime)} - ${cutTime(route.endTime)}`}</span>
          </span>
          {address && (
            <span className="flex items-start gap-2">
              <MapPin className="mt-0.5 size-4 shrink-0" aria-hidden />
              <span className="line-clamp-2">{address}</span>
            </span>
          )}
          <span className="flex items-center justify-between gap-2">
            <span data-field="count">{osCountLabel(routeStopCount(route))}</span>
            {km && <span data-field="km">{km}</span>}
          </span>
          {route.vehiclePlate && (
            <span className="flex items-center gap-2">
              <Car className="size-4" aria-hidden />
              <span>{route.vehiclePlate}</span>
            </span>
          )}
        </div>
        <Button
          className="w-full"
          disabled={route.status !== 'Rascunho' || confirm.isPending}
          onClick={(e) => {
            e.stopPropagation();
            setAsking(true);
          }}
          onKeyDown={(e) => e.stopPropagation()}
        >
          Confirmar Rota
        </Button>
      </article>
      {/* Outside the card: a press inside the question must not open the route. */}
      <ConfirmDialog
        open={asking}
        onOpenChange={setAsking}
        title={`Confirmar a rota de ${formatRouteDate(route.routeDate)} com ${routeStopCount(route)} OS?`}
        description="A rota deixa de ser um rascunho."
        confirmText="Confirmar Rota"
        cancelText="Cancelar"
        isLoading={confirm.isPending}
        onConfirm={() => void confirmRoute()}
      />
    </>
  );
}
