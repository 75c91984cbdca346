import { useMemo, useState } from 'react';
import { formatOSDate } from '../../shell/format';
import { pickerCandidates } from '../display';
import { useGeocodingProgress, useOrderList } from '../hooks';
import { Badge, Button, Modal, controlClass } from '../kit';
import type { Route } from '../types';

export interface ServiceOrderPickerProps {
  open: boolean;
  selectedIds: readonly number[];
  currentRouteId?: number | null;
  routes: readonly Route[];
  onClose(): void;
  /** The ticked ids, in the order ticked. */
  onPick(ids: number[]): void;
}

export function ServiceOrderPicker({ open, selectedIds, currentRouteId, routes, onClose, onPick }: ServiceOrderPickerProps) {
  const orders = useOrderList(open).data;
  const [search, setSearch] = useState('');
  const [ticked, setTicked] = useState<number[]>([]);
  const progress = useGeocodingProgress().data;
  const [showHidden, setShowHidden] = useState(false);
  const { candidates, withoutCoordinates, hidden } = useMemo(
    () => pickerCandidates({ orders: orders ?? [], routes, search, selectedIds, currentRouteId: currentRouteId ?? null }),
    [orders, routes, search, selectedIds, currentRouteId],
  );

  const close = () => {
    setTicked([]);
    setSearch('');
    onClose();
  };
  const toggle = (id: number) => setTicked((t) => (t.includes(id) ? t.filter((x) => x !== id) : [...t, id]));

  return (
    <Modal
      open={open}
      onOpenChange={(next) => !next && close()}
      title="Selecionar OS para Rota"
      description="Selecione as OS que deseja adicionar à rota"
      className="max-w-4xl"
    >
      <input
        type="search"
        aria-label="Buscar OS"
        placeholder="Buscar por cliente, número ou..."
        className={controlClass}
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      {withoutCoordinates > 0 && (
        <div className="flex flex-col gap-1 text-sm text-muted-foreground">
          <button
            type="button"
            className="self-start underline underline-offset-2 hover:text-foreground"
            aria-expanded={showHidden}
            data-testid="picker-hidden-count"
            onClick={() => setShowHidden((v) => !v)}
          >
            {withoutCoordinates} OS sem coordenadas não aparecem
          </button>
          {showHidden && (
            <ul className="max-h-40 overflow-y-auto rounded-md border p-2" data-testid="picker-hidden-list">
              {hidden.map((order) => {
                const unplaced = progress?.unplaced.find((u) => u.serviceOrderId === order.id);
                const why = unplaced
                  ? unplaced.reason
                  : (progress?.pending ?? 0) > 0
                    ? 'Localizando…'
                    : 'Sem coordenadas: abra a OS e use "Obter coordenadas"';
                return (
                  <li key={order.id} data-hidden-os={order.id}>
                    <span className="font-medium text-foreground">{order.identifierNumber || order.number || `#${order.id}`}</span>
                    {order.customer ? ` · ${order.customer}` : ''} — {why}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      )}
      <div className="min-h-0 flex-1 overflow-y-auto rounded-md border">
        <table className="w-full text-sm">
          <thead className="bg-muted/50 text-left">
            <tr>
              <th className="w-10 p-2">
                <span className="sr-only">Selecionar</span>
              </th>
              <th className="p-2">OS</th>
              <th className="p-2">Cliente</th>
              <th className="p-2">Status</th>
              <th className="p-2">Data</th>
              <th className="p-2">Endereço</th>
            </tr>
          </thead>
          <tbody>
            {candidates.length === 0 && (
              <tr>
                <td colSpan={6} className="p-6 text-center text-muted-foreground">
                  Nenhuma OS encontrada
                </td>
              </tr>
            )}
            {candidates.map((o) => {
              const on = ticked.includes(o.id);
              return (
                <tr
                  key={o.id}
                  data-picker-os={o.id}
                  className={`cursor-pointer border-t ${on ? 'bg-primary/10' : 'hover:bg-accent'}`}
                  onClick={() => toggle(o.id)}
                >
                  <td className="p-2">
                    <input
                      type="checkbox"
                      aria-label={`Selecionar OS ${o.number ?? o.id}`}
                      checked={on}
                      onClick={(e) => e.stopPropagation()}
                      onChange={() => toggle(o.id)}
                    />
                  </td>
                  <td className="p-2">
                    <div className="font-medium">{o.number}</div>
                    {o.identifierNumber && <div className="text-xs text-muted-foreground">{o.identifierNumber}</div>}
                  </td>
                  <td className="p-2">{o.customer}</td>
                  <td className="p-2">
                    <Badge>{o.status}</Badge>
                  </td>
                  <td className="p-2">{formatOSDate(o.receiveDate)}</td>
                  <td className="p-2">{o.customerAddress?.addressLine1 || '-'}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <div className="flex items-center justify-between gap-2">
        <span className="text-sm text-muted-foreground">{ticked.length} OS(s) selecionada(s)</span>
        <div className="flex gap-2">
          <Button variant="outline" onClick={close}>
            Cancelar
          </Button>
          <Button
            disabled={ticked.length === 0}
            onClick={() => {
              const ids = ticked;
              setTicked([]);
              setSearch('');
              onPick(ids);
              onClose();
            }}
          >
            Adicionar à Rota
          </Button>
        </div>
      </div>
    </Modal>
  );
}
