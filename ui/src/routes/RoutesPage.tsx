/** The routes page: status tabs, the route cards in their groups, and the dialogs opened from them. */
import { MapPin, Plus } from 'lucide-react';
import { useState, type ComponentType } from 'react';
import { RouteCard } from './components/RouteCard';
import type { ExpenseEditorProps } from './components/RouteExpenses';
import { groupRoutes, locatingText } from './display';
import { useGeocodingProgress, useMessageSettings, useRoutes } from './hooks';
import { Badge, Button, LazyDialog, lazyNamed } from './kit';
import { ROUTE_STATUSES } from './statuses';
import type { Route } from './types';

// The cards come with the page; the form and the details (with the map) when first opened.
const RouteForm = lazyNamed(() => import('./components/RouteForm'), 'RouteForm');
const RouteDetailsDialog = lazyNamed(() => import('./components/RouteDetailsDialog'), 'RouteDetailsDialog');

export interface RoutesPageProps {
  /** The expense dialog, handed in by the application (expenses are their own feature). */
  ExpenseDialog: ComponentType<ExpenseEditorProps>;
}

function CardGrid({ routes, onOpen }: { routes: readonly Route[]; onOpen(id: number): void }) {
  return (
    <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3">
      {routes.map((r) => (
        <RouteCard key={r.id} route={r} onOpen={onOpen} />
      ))}
    </div>
  );
}

export function RoutesPage({ ExpenseDialog }: RoutesPageProps) {
  const routes = useRoutes().data ?? [];
  const messageSettings = useMessageSettings();
  const locating = locatingText(useGeocodingProgress().data);
  const [tab, setTab] = useState<string>('all');
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<Route | null>(null);
  const [detailsId, setDetailsId] = useState<number | null>(null);

  const openNew = () => {
    setEditing(null);
    setFormOpen(true);
  };
  const groups = groupRoutes(routes);
  const shown = tab === 'all' ? routes : routes.filter((r) => r.status === tab);

  return (
    <div className="flex flex-col gap-6 p-6">
      <h1 className="sr-only">Rotas</h1>
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div role="tablist" aria-label="Situação das rotas" className="flex flex-wrap gap-1 rounded-md bg-muted p-1">
          <button
            type="button"
            role="tab"
            aria-selected={tab === 'all'}
            className="rounded-sm px-3 py-1.5 text-sm font-medium aria-selected:bg-background"
            onClick={() => setTab('all')}
          >
            Todas ({routes.length})
          </button>
          {ROUTE_STATUSES.map(({ status, color }) => (
            <button
              key={status}
              type="button"
              role="tab"
              title={status}
              aria-label={status}
              aria-selected={tab === status}
              data-status-tab={status}
              className="flex items-center gap-1.5 rounded-sm px-3 py-1.5 text-sm font-medium aria-selected:bg-background"
              onClick={() => setTab(status)}
            >
              <span className="size-2.5 rounded-full" style={{ backgroundColor: color }} aria-hidden />
              <span>{routes.filter((r) => r.status === status).length}</span>
            </button>
          ))}
        </div>
        <Button onClick={openNew}>
          <Plus className="size-4" aria-hidden />
          Nova Rota
        </Button>
      </div>
      {locating && (
        <p className="flex items-center gap-2 text-sm text-muted-foreground" role="status" data-testid="geocoding-progress">
          <MapPin className="size-4" aria-hidden />
          {locating}
        </p>
      )}

      {tab === 'all' && routes.length === 0 && (
        <div className="flex flex-col items-center gap-3 py-16 text-center">
          <MapPin className="size-12 text-muted-foreground" aria-hidden />
          <h2 className="text-lg font-semibold">Nenhuma rota criada</h2>
          <p className="text-sm text-muted-foreground">Crie sua primeira rota para começar a planejar visitas.</p>
          <Button onClick={openNew}>Criar Rota</Button>
        </div>
      )}

      {tab === 'all' && routes.length > 0 && (
        <>
          {groups.waiting.length > 0 && (
            <section className="flex flex-col gap-3" aria-label="Rotas aguardando confirmação">
              <div className="flex items-center gap-2">
                <Badge style={{ color: '#D97706', borderColor: '#F59E0B' }}>Planejada</Badge>
                <span className="text-sm text-muted-foreground">{groups.waiting.length} rota(s) aguardando confirmação</span>
              </div>
              <CardGrid routes={groups.waiting} onOpen={setDetailsId} />
            </section>
          )}
          {groups.confirmed.length > 0 && (
            <section className="flex flex-col gap-3" aria-label="Rotas confirmadas">
              <div className="flex items-center gap-2">
                <Badge style={{ color: '#2563EB', borderColor: '#3B82F6' }}>Confirmada</Badge>
                <span className="text-sm text-muted-foreground">{groups.confirmed.length} rota(s) confirmadas</span>
              </div>
              <CardGrid routes={groups.confirmed} onOpen={setDetailsId} />
            </section>
          )}
          {groups.others.length > 0 && (
            <section className="flex flex-col gap-3" aria-label="Outras rotas">
              <h2 className="text-sm font-medium text-muted-foreground">Outras rotas</h2>
              <CardGrid routes={groups.others} onOpen={setDetailsId} />
            </section>
          )}
        </>
      )}

      {tab !== 'all' &&
        (shown.length === 0 ? (
          <p className="py-10 text-center text-sm text-muted-foreground">Nenhuma rota encontrada</p>
        ) : (
          <CardGrid routes={shown} onOpen={setDetailsId} />
        ))}

      <LazyDialog open={formOpen}>
        <RouteForm
          open={formOpen}
          route={editing}
          routes={routes}
          onClose={() => {
            setFormOpen(false);
            setEditing(null);
          }}
        />
      </LazyDialog>
      <LazyDialog open={detailsId !== null}>
        <RouteDetailsDialog
          routeId={detailsId}
          routes={routes}
          messageSettings={messageSettings}
          ExpenseDialog={ExpenseDialog}
          onClose={() => setDetailsId(null)}
          onEdit={(route) => {
            setDetailsId(null);
            setEditing(route);
            setFormOpen(true);
          }}
        />
      </LazyDialog>
    </div>
  );
}
