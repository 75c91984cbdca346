import { formatRouteDate } from '../../../shell/format';
import { formatKm } from '../../display';
import type { Route } from '../../types';

/** The route's facts for the dialog: its day, how many stops, its distance when known. */
export function useRouteSummary(route: Route) {
  return {
    date: formatRouteDate(route.routeDate),
    stopCount: route.routeServiceOrders?.length ?? 0,
    km: formatKm(route.estimatedKm),
  };
}

/** The facts at the top of the dialog: day, working hours, vehicle, stops, start address, distance. */
export function RouteSummary({ route }: { route: Route }) {
  const { date, stopCount, km } = useRouteSummary(route);
  // One compact block, so the stops below get the height the window gives.
  return (
    <dl className="grid grid-cols-2 gap-x-3 gap-y-2 text-sm md:grid-cols-4">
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
        <dd className="font-medium">{stopCount} OS</dd>
      </div>
      <div className={km ? 'col-span-2 md:col-span-3' : 'col-span-2 md:col-span-4'}>
        <dt className="text-muted-foreground">Endereço de Partida</dt>
        <dd>
          <span className="font-medium">{route.startAddress?.addressLine1 || 'Não definido'}</span>
          {route.startAddress?.number && <span>{` · Nº ${route.startAddress.number}`}</span>}
          {route.startAddress?.neighborhood && <span>{` · ${route.startAddress.neighborhood}, ${route.startAddress.city ?? ''}`}</span>}
        </dd>
      </div>
      {km && (
        <div className="col-span-2 md:col-span-1">
          <dt className="text-muted-foreground">Distância Estimada</dt>
          <dd className="font-medium" data-field="km">
            {km}
          </dd>
        </div>
      )}
    </dl>
  );
}
