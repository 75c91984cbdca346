/**
 * The table view of the service-orders page: one row per service order, a search over the stored
 * values, a choice of columns, pages of ten, and a row menu with the actions on the order.
 */
import * as Tooltip from '@radix-ui/react-tooltip';
import { Search } from 'lucide-react';
import { ConfirmDialog, controlClass } from '../../shell/controls';
import type { ServiceOrder } from '../../shell/records';
import { deleteConfirmationText } from '../details/ServiceOrderDetails';
import { LocationDialog } from '../details/LocationDialog';
import { ColumnPicker } from './ColumnPicker';
import { OrdersGrid } from './OrdersGrid';
import { Pager } from './Pager';
import { useOrdersTable } from './useOrdersTable';
import { useRowActions } from './useRowActions';

export interface ServiceOrdersTableProps {
  orders: readonly ServiceOrder[];
  loading: boolean;
  /** When the list last arrived; a new arrival returns the table to its first page. */
  listUpdatedAt?: number;
  onOpenDetails(os: ServiceOrder): void;
  onEdit(os: ServiceOrder): void;
  onDelete(os: ServiceOrder): void;
  onChangeStatus(id: number, status: string): unknown;
}

export function ServiceOrdersTable({
  orders,
  loading,
  listUpdatedAt,
  onOpenDetails,
  onEdit,
  onDelete,
  onChangeStatus,
}: ServiceOrdersTableProps) {
  const rowActions = useRowActions(onOpenDetails, onEdit, onChangeStatus);
  const { table, search, setSearch } = useOrdersTable(orders, listUpdatedAt, rowActions.actions);

  if (loading) return <p className="p-6 text-sm text-muted-foreground">Carregando...</p>;

  return (
    <Tooltip.Provider delayDuration={300}>
      <div className="flex min-h-0 flex-col gap-3" data-testid="os-table">
        <div className="flex items-center gap-2">
          <div className="relative w-full max-w-sm">
            <Search className="pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
            <input
              aria-label="Buscar"
              placeholder="Buscar..."
              className={`${controlClass} pl-9`}
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
          </div>
          <ColumnPicker table={table} />
        </div>
        <OrdersGrid table={table} />
        <Pager table={table} />
      </div>

      <LocationDialog request={rowActions.location} onClose={rowActions.closeLocation} />
      <ConfirmDialog
        open={rowActions.deleting !== null}
        onOpenChange={(open) => {
          if (!open) rowActions.endDeleting();
        }}
        title="Excluir OS"
        description={deleteConfirmationText(rowActions.deleting)}
        cancelText="Manter"
        confirmText="Excluir"
        destructive
        onConfirm={() => {
          const os = rowActions.endDeleting();
          if (os) onDelete(os);
        }}
      />
    </Tooltip.Provider>
  );
}
