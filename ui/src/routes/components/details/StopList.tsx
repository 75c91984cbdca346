import type { MessageSettings } from '../../hooks';
import { Button } from '../../kit';
import { isFinishedRoute } from '../../statuses';
import type { Route } from '../../types';
import { useStopAddresses } from './stopAddresses';
import { StopRow } from './StopRow';
import { useStopActions } from './useStopActions';

/** "Ordens de Serviço": the stops in visiting order, with "Confirmar Todas" while they can change. */
export function StopList({ route, messageSettings }: { route: Route; messageSettings: MessageSettings }) {
  const stops = route.routeServiceOrders ?? [];
  const addresses = useStopAddresses(stops);
  const actions = useStopActions(route, messageSettings, addresses);
  const finished = isFinishedRoute(route.status);
  const status = route.status ?? '';
  const canChange = !finished && status !== 'Confirmada';
  const n = stops.length;
  const k = stops.filter((s) => s.confirmed).length;

  return (
    <section className="flex flex-col gap-2" aria-label="Ordens de Serviço">
      <div className="flex items-center justify-between">
        <h3 className="font-semibold">Ordens de Serviço</h3>
        {canChange && n > 0 && (
          <Button variant="outline" disabled={k === n || actions.confirmingAll} onClick={() => void actions.confirmAll()}>
            {k === n ? 'Todas Confirmadas' : 'Confirmar Todas'}
          </Button>
        )}
      </div>
      {n === 0 ? (
        <p className="text-sm text-muted-foreground">Nenhuma OS adicionada a esta rota.</p>
      ) : (
        <ol className="flex flex-col gap-2">
          {stops.map((stop, i) => (
            <StopRow
              key={`${stop.id ?? ''}-${stop.serviceOrderId}`}
              stop={stop}
              index={i}
              count={n}
              status={status}
              finished={finished}
              canChange={canChange}
              // The server's plan: the same time the customer's message names.
              arrival={stop.plannedVisitTime}
              calculating={false}
              address={addresses.get(Number(stop.serviceOrderId))}
              onMessage={(s) => void actions.sendMessage(s)}
              onToggle={(s) => void actions.toggle(s)}
              onRemove={(s) => void actions.remove(s)}
              onMove={(index, direction) => void actions.move(index, direction)}
            />
          ))}
        </ol>
      )}
    </section>
  );
}
