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
  return (
    <>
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
          <dd className="font-medium">{stopCount} OS</dd>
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
    </>
  );
}
