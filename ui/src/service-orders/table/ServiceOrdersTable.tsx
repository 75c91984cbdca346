/**
 * The table view of the service-orders page: one row per service order, a search over the stored
 * values, a choice of columns, pages of ten, and a row menu with the actions on the order.
 */
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import * as Tooltip from '@radix-ui/react-tooltip';
import {
  createColumnHelper,
  flexRender,
  getCoreRowModel,
  getFilteredRowModel,
  getPaginationRowModel,
  useReactTable,
  type ColumnDef,
  type PaginationState,
  type VisibilityState,
} from '@tanstack/react-table';
import { ChevronLeft, ChevronRight, ChevronsLeft, ChevronsRight, Columns3, MapPin, MoreHorizontal, Search } from 'lucide-react';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { ConfirmDialog, controlClass, Tip } from '../../shell/controls';
import { toast } from '../../shell/toasts';
import { deleteConfirmationText } from '../details/ServiceOrderDetails';
import { tableLocationAddress, type LocationRequest } from '../details/detailsRules';
import { LocationDialog } from '../details/LocationDialog';
import {
  deadlineTint,
  osLocation,
  outlinedBadgeStyle,
  shownTypology,
  statusColor,
  isClosedStatus,
  tintedBadgeStyle,
} from '../../shell/records';
import { formatOSDate, formatOSMoney } from '../../shell/format';
import { usePauseDeadline, useResumeDeadline } from '../hooks';
import type { ServiceOrder } from '../../shell/records';
import { deadlineCell, isSearchedColumn, matchesSearch, PAGE_SIZE, pageText, SEARCHED_VALUES, showingText } from './tableRules';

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

const dash = (text: string) => (text === '' ? '-' : text);

interface RowActions {
  locate(request: LocationRequest): void;
  openDetails(os: ServiceOrder): void;
  edit(os: ServiceOrder): void;
  toggleDeadline(os: ServiceOrder): void;
  askDelete(os: ServiceOrder): void;
  pendingDeadline: { id: number; resuming: boolean } | null;
}

const column = createColumnHelper<ServiceOrder>();

// The table is laid out at a fixed width: every column but the street gets a width in em (so it
// follows the font size) that holds its values, and the street takes what is left. Address texts
// show on at most two lines, broken between words only, with the whole text in their title. On a
// narrow box (a 1280 px laptop with the sidebar open) identifiers and money may break at their
// separators, so that every column, money, deadline and row menu included, fits without
// scrolling sideways.
const COLUMN_WIDTHS: Readonly<Record<string, string>> = {
  identifierNumber: 'w-[6.4em] @min-[1020px]:w-[8.9em]',
  number: 'w-[4.4em] @min-[1500px]:w-[7.9em]',
  typology: 'w-[5.9em]',
  status: 'w-[8.2em] @min-[1500px]:w-[9.6em]',
  addressNumber: 'w-[4em]',
  // Room for a long single word ("Funcionários", "Independência"): these break between words only.
  neighborhood: 'w-[7.6em]',
  city: 'w-[7.6em]',
  state: 'w-[2.4em]',
  zipCode: 'w-[6.2em]',
  location: 'w-[3.3em]',
  value: 'w-[6.4em] @min-[1020px]:w-[8.2em]',
  offsetValue: 'w-[5.4em] @min-[1020px]:w-[6.9em]',
  receiveDate: 'w-[6.4em]',
  deadline: 'w-[6.4em]',
  actions: 'w-[3.3em]',
};

// A badge sized by the table's font whose text may wrap ("Assinatura Pendente").
const TABLE_BADGE = 'inline-flex items-center rounded-md border px-[0.45em] py-[0.1em] leading-tight font-semibold';

/** Text that may break after each of `separators` when its column is narrow. */
function Breakable({ text, separators }: { text: string; separators: string }) {
  const parts: ReactNode[] = [];
  let start = 0;
  for (let i = 0; i < text.length; i += 1) {
    if (separators.includes(text[i]!) && i + 1 < text.length) {
      parts.push(text.slice(start, i + 1), <wbr key={i} />);
      start = i + 1;
    }
  }
  parts.push(text.slice(start));
  return <>{parts}</>;
}

// Money may break after "R$" when its column is narrow, never inside the amount ("125.000,0 / 0").
function MoneyCell({ text }: { text: string }) {
  const space = text.search(/\s/);
  if (space < 0) return <span className="whitespace-nowrap">{text}</span>;
  return (
    <span className="whitespace-normal">
      {text.slice(0, space)} <span className="whitespace-nowrap">{text.slice(space + 1)}</span>
    </span>
  );
}

function plain(id: keyof typeof SEARCHED_VALUES, header: string, className = '') {
  return column.accessor(SEARCHED_VALUES[id], {
    id,
    header,
    // A value longer than its column breaks rather than being cut.
    cell: (info) => <span className={`whitespace-normal wrap-break-word ${className}`}>{dash(info.getValue())}</span>,
  });
}

function breakable(id: keyof typeof SEARCHED_VALUES, header: string, separators: string, className = '') {
  return column.accessor(SEARCHED_VALUES[id], {
    id,
    header,
    cell: (info) => (
      <span className={`whitespace-normal wrap-break-word ${className}`}>
        <Breakable text={dash(info.getValue())} separators={separators} />
      </span>
    ),
  });
}

function addressText(id: keyof typeof SEARCHED_VALUES, header: string) {
  return column.accessor(SEARCHED_VALUES[id], {
    id,
    header,
    cell: (info) => {
      const text = dash(info.getValue());
      return (
        <span className="line-clamp-2 break-normal whitespace-normal" title={text}>
          {text}
        </span>
      );
    },
  });
}

function buildColumns(actions: RowActions): ColumnDef<ServiceOrder, string>[] {
  return [
    breakable('identifierNumber', 'OS', './-', 'font-medium'),
    breakable('number', 'Número Ref.', './-', 'font-mono'),
    column.accessor((os) => shownTypology(os)?.code ?? '', {
      id: 'typology',
      header: 'Tipologia',
      cell: (info) => {
        const code = info.getValue();
        if (code === '') return '-';
        const tint = deadlineTint(info.row.original.deadlineStatus);
        return (
          <span className={`${TABLE_BADGE} whitespace-nowrap`} style={tint ? tintedBadgeStyle(tint) : undefined}>
            {code}
          </span>
        );
      },
    }),
    column.accessor(SEARCHED_VALUES.status, {
      id: 'status',
      header: 'Status',
      cell: (info) => {
        const status = info.getValue();
        if (status === '') return '-';
        const tint = deadlineTint(info.row.original.deadlineStatus);
        return (
          <span
            className={`${TABLE_BADGE} whitespace-normal`}
            style={tint ? tintedBadgeStyle(tint) : outlinedBadgeStyle(statusColor(status))}
          >
            {status}
          </span>
        );
      },
    }),
    addressText('addressLine1', 'Rua'),
    plain('addressNumber', 'Nº'),
    addressText('neighborhood', 'Bairro'),
    addressText('city', 'Cidade'),
    plain('state', 'UF'),
    plain('zipCode', 'CEP'),
    column.display({
      id: 'location',
      header: 'Local',
      cell: ({ row }) => {
        const os = row.original;
        const location = osLocation(os);
        if (!location) return null;
        return (
          <Tip label="Ver localização">
            <button
              type="button"
              aria-label="Ver localização"
              className="inline-flex size-7 items-center justify-center rounded-md hover:bg-black/10"
              onClick={() =>
                actions.locate({ ...location, ...(os.customerAddress ? { address: tableLocationAddress(os.customerAddress) } : {}) })
              }
            >
              <MapPin className="size-4" aria-hidden />
            </button>
          </Tip>
        );
      },
    }),
    column.accessor(SEARCHED_VALUES.value, {
      id: 'value',
      header: 'Valor',
      cell: (info) => <MoneyCell text={formatOSMoney(info.row.original.value)} />,
    }),
    column.accessor(SEARCHED_VALUES.offsetValue, {
      id: 'offsetValue',
      header: 'Desloc.',
      cell: (info) => <MoneyCell text={formatOSMoney(info.row.original.offsetValue)} />,
    }),
    column.accessor(SEARCHED_VALUES.receiveDate, {
      id: 'receiveDate',
      header: 'Data Receb.',
      cell: (info) => formatOSDate(info.getValue()),
    }),
    column.accessor(SEARCHED_VALUES.deadline, {
      id: 'deadline',
      header: 'Prazo',
      cell: (info) => {
        const { text, adjusted } = deadlineCell(info.row.original);
        return adjusted ? (
          <span className="font-bold">
            {text} <span className="text-xs font-normal">(ajust.)</span>
          </span>
        ) : (
          text
        );
      },
    }),
    column.display({
      id: 'actions',
      cell: ({ row }) => <RowMenu os={row.original} actions={actions} />,
    }),
  ] as ColumnDef<ServiceOrder, string>[];
}

const menuItem =
  'flex cursor-default items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none select-none data-[disabled]:pointer-events-none data-[disabled]:opacity-50 data-[highlighted]:bg-accent';

function RowMenu({ os, actions }: { os: ServiceOrder; actions: RowActions }) {
  const paused = Boolean(os.deadlinePausedAt);
  const pending = actions.pendingDeadline?.id === os.id ? actions.pendingDeadline : null;
  let deadlineLabel = paused ? 'Retomar Prazo' : 'Pausar Prazo';
  if (pending) deadlineLabel = pending.resuming ? 'Retomando...' : 'Pausando...';
  return (
    <DropdownMenu.Root modal={false}>
      <Tip label="Abrir menu">
        <DropdownMenu.Trigger asChild>
          <button
            type="button"
            aria-label="Abrir menu"
            className="inline-flex size-7 items-center justify-center rounded-md hover:bg-black/10"
          >
            <MoreHorizontal className="size-4" aria-hidden />
          </button>
        </DropdownMenu.Trigger>
      </Tip>
      <DropdownMenu.Portal>
        <DropdownMenu.Content align="end" className="z-50 min-w-44 rounded-md border bg-popover p-1 text-popover-foreground shadow-md">
          <DropdownMenu.Item className={menuItem} onSelect={() => actions.openDetails(os)}>
            Ver detalhes
          </DropdownMenu.Item>
          <DropdownMenu.Item className={menuItem} onSelect={() => actions.edit(os)}>
            Editar
          </DropdownMenu.Item>
          {!isClosedStatus(os.status) && (
            <>
              <DropdownMenu.Separator className="my-1 h-px bg-border" />
              <DropdownMenu.Item className={menuItem} disabled={pending !== null} onSelect={() => actions.toggleDeadline(os)}>
                {deadlineLabel}
              </DropdownMenu.Item>
            </>
          )}
          <DropdownMenu.Separator className="my-1 h-px bg-border" />
          <DropdownMenu.Item className={`${menuItem} text-red-500`} onSelect={() => actions.askDelete(os)}>
            Excluir
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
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
  const [search, setSearch] = useState('');
  const [visibility, setVisibility] = useState<VisibilityState>({});
  const [pagination, setPagination] = useState<PaginationState>({ pageIndex: 0, pageSize: PAGE_SIZE });
  const [location, setLocation] = useState<LocationRequest | null>(null);
  const [deleting, setDeleting] = useState<ServiceOrder | null>(null);
  const [pendingDeadline, setPendingDeadline] = useState<{ id: number; resuming: boolean } | null>(null);
  const pause = usePauseDeadline();
  const resume = useResumeDeadline();

  // A new list (after any change that marks the lists stale) starts again on the first page.
  useEffect(() => {
    setPagination((p) => (p.pageIndex === 0 ? p : { ...p, pageIndex: 0 }));
  }, [orders, listUpdatedAt]);

  const pauseDeadline = pause.mutateAsync;
  const resumeDeadline = resume.mutateAsync;
  const columns = useMemo(() => {
    const toggleDeadline = async (os: ServiceOrder) => {
      const resuming = Boolean(os.deadlinePausedAt);
      setPendingDeadline({ id: os.id, resuming });
      try {
        await (resuming ? resumeDeadline : pauseDeadline)(os.id);
      } catch {
        toast.error(resuming ? 'Erro ao retomar prazo' : 'Erro ao pausar prazo');
        return;
      } finally {
        setPendingDeadline(null);
      }
      toast.success(resuming ? 'Prazo retomado com sucesso' : 'Prazo pausado com sucesso');
      // The page's status change, with the status the row already has.
      if (os.status) onChangeStatus(os.id, os.status);
    };
    return buildColumns({
      locate: setLocation,
      openDetails: onOpenDetails,
      edit: onEdit,
      toggleDeadline: (os) => void toggleDeadline(os),
      askDelete: setDeleting,
      pendingDeadline,
    });
  }, [onOpenDetails, onEdit, onChangeStatus, pendingDeadline, pauseDeadline, resumeDeadline]);

  const table = useReactTable({
    data: orders as ServiceOrder[],
    columns,
    state: { globalFilter: search, columnVisibility: visibility, pagination },
    onColumnVisibilityChange: setVisibility,
    onPaginationChange: setPagination,
    getCoreRowModel: getCoreRowModel(),
    getFilteredRowModel: getFilteredRowModel(),
    getPaginationRowModel: getPaginationRowModel(),
    getRowId: (os) => String(os.id),
    globalFilterFn: (row, columnId, filter: string) => matchesSearch(row.getValue(columnId), filter),
    getColumnCanGlobalFilter: (col) => isSearchedColumn(col.id),
    autoResetPageIndex: false,
  });

  if (loading) return <p className="p-6 text-sm text-muted-foreground">Carregando...</p>;

  const total = table.getFilteredRowModel().rows.length;
  const { pageIndex } = table.getState().pagination;
  const navButton =
    'inline-flex size-8 items-center justify-center rounded-md border hover:bg-accent disabled:pointer-events-none disabled:opacity-50';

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
              onChange={(e) => {
                setSearch(e.target.value);
                setPagination((p) => ({ ...p, pageIndex: 0 }));
              }}
            />
          </div>
          <DropdownMenu.Root modal={false}>
            <Tooltip.Root>
              <Tooltip.Trigger asChild>
                <DropdownMenu.Trigger asChild>
                  <button
                    type="button"
                    aria-label="Visibilidade de colunas"
                    className="ml-auto inline-flex size-10 items-center justify-center rounded-md border hover:bg-accent"
                  >
                    <Columns3 className="size-4" aria-hidden />
                  </button>
                </DropdownMenu.Trigger>
              </Tooltip.Trigger>
              <Tooltip.Portal>
                <Tooltip.Content sideOffset={4} className="z-50 rounded-md bg-popover px-2 py-1 text-xs text-popover-foreground shadow">
                  Visibilidade de colunas
                </Tooltip.Content>
              </Tooltip.Portal>
            </Tooltip.Root>
            <DropdownMenu.Portal>
              <DropdownMenu.Content
                align="end"
                className="z-50 max-h-96 min-w-44 overflow-y-auto rounded-md border bg-popover p-1 text-popover-foreground shadow-md"
              >
                {table.getAllLeafColumns().map((col) => (
                  <DropdownMenu.CheckboxItem
                    key={col.id}
                    className={`${menuItem} pl-7 relative`}
                    checked={col.getIsVisible()}
                    onCheckedChange={(value) => col.toggleVisibility(Boolean(value))}
                    // Keep the menu open to change several columns at once.
                    onSelect={(event) => event.preventDefault()}
                  >
                    <DropdownMenu.ItemIndicator className="absolute left-2">✓</DropdownMenu.ItemIndicator>
                    {typeof col.columnDef.header === 'string' ? col.columnDef.header : col.id}
                  </DropdownMenu.CheckboxItem>
                ))}
              </DropdownMenu.Content>
            </DropdownMenu.Portal>
          </DropdownMenu.Root>
        </div>

        <div className="@container max-h-[calc(100vh-340px)] overflow-auto rounded-md border">
          <table className="w-full table-fixed caption-bottom text-[11px] @min-[1200px]:text-xs @min-[1500px]:text-sm">
            <thead className="sticky top-0 z-10 bg-card">
              {table.getHeaderGroups().map((group) => (
                <tr key={group.id} className="border-b">
                  {group.headers.map((header) => (
                    <th
                      key={header.id}
                      className={`h-10 px-[0.3em] text-left leading-tight font-medium text-muted-foreground ${COLUMN_WIDTHS[header.column.id] ?? ''}`}
                    >
                      {header.isPlaceholder ? null : flexRender(header.column.columnDef.header, header.getContext())}
                    </th>
                  ))}
                </tr>
              ))}
            </thead>
            <tbody>
              {table.getRowModel().rows.length === 0 ? (
                <tr>
                  <td colSpan={table.getVisibleLeafColumns().length} className="h-24 text-center text-muted-foreground">
                    Nenhuma OS encontrada.
                  </td>
                </tr>
              ) : (
                table.getRowModel().rows.map((row) => {
                  const tint = deadlineTint(row.original.deadlineStatus);
                  const style = tint ? { backgroundColor: tint.background, color: tint.text } : undefined;
                  return (
                    <tr
                      key={row.id}
                      className="border-b"
                      data-os-row={row.original.id}
                      data-tint={tint ? row.original.deadlineStatus : undefined}
                    >
                      {row.getVisibleCells().map((cell) => (
                        <td key={cell.id} className="overflow-hidden px-[0.3em] py-2 align-middle whitespace-nowrap" style={style}>
                          {flexRender(cell.column.columnDef.cell, cell.getContext())}
                        </td>
                      ))}
                    </tr>
                  );
                })
              )}
            </tbody>
          </table>
        </div>

        <div className="flex flex-wrap items-center justify-between gap-2 text-sm">
          <p className="text-muted-foreground">{showingText(pageIndex, total)}</p>
          <div className="flex items-center gap-1">
            <Tip label="Primeira página">
              <button
                type="button"
                aria-label="Primeira página"
                className={navButton}
                disabled={!table.getCanPreviousPage()}
                onClick={() => table.firstPage()}
              >
                <ChevronsLeft className="size-4" aria-hidden />
              </button>
            </Tip>
            <Tip label="Página anterior">
              <button
                type="button"
                aria-label="Página anterior"
                className={navButton}
                disabled={!table.getCanPreviousPage()}
                onClick={() => table.previousPage()}
              >
                <ChevronLeft className="size-4" aria-hidden />
              </button>
            </Tip>
            <span className="px-2">{pageText(pageIndex, table.getPageCount())}</span>
            <Tip label="Próxima página">
              <button
                type="button"
                aria-label="Próxima página"
                className={navButton}
                disabled={!table.getCanNextPage()}
                onClick={() => table.nextPage()}
              >
                <ChevronRight className="size-4" aria-hidden />
              </button>
            </Tip>
            <Tip label="Última página">
              <button
                type="button"
                aria-label="Última página"
                className={navButton}
                disabled={!table.getCanNextPage()}
                onClick={() => table.lastPage()}
              >
                <ChevronsRight className="size-4" aria-hidden />
              </button>
            </Tip>
          </div>
        </div>
      </div>

      <LocationDialog request={location} onClose={() => setLocation(null)} />
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => {
          if (!open) setDeleting(null);
        }}
        title="Excluir OS"
        description={deleteConfirmationText(deleting)}
        cancelText="Manter"
        confirmText="Excluir"
        destructive
        onConfirm={() => {
          const os = deleting;
          setDeleting(null);
          if (os) onDelete(os);
        }}
      />
    </Tooltip.Provider>
  );
}
