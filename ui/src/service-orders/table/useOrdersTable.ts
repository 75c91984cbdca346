import {
  getCoreRowModel,
  getFilteredRowModel,
  getPaginationRowModel,
  useReactTable,
  type ColumnDef,
  type PaginationState,
  type VisibilityState,
} from '@tanstack/react-table';
import { useEffect, useMemo, useState } from 'react';
import type { ServiceOrder } from '../../shell/records';
import { buildColumns } from './columns';
import { isSearchedColumn, matchesSearch, PAGE_SIZE } from './tableRules';
import type { RowActions } from './useRowActions';

/**
 * The table's own state over the orders: the search, the visible columns and the page. A new
 * search, or a new list (after any change that marks the lists stale), starts on the first page.
 */
export function useOrdersTable(orders: readonly ServiceOrder[], listUpdatedAt: number | undefined, actions: RowActions) {
  const [search, setSearchText] = useState('');
  const [visibility, setVisibility] = useState<VisibilityState>({});
  const [pagination, setPagination] = useState<PaginationState>({ pageIndex: 0, pageSize: PAGE_SIZE });

  useEffect(() => {
    setPagination((p) => (p.pageIndex === 0 ? p : { ...p, pageIndex: 0 }));
  }, [orders, listUpdatedAt]);

  const columns = useMemo<ColumnDef<ServiceOrder, string>[]>(() => buildColumns(actions), [actions]);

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

  const setSearch = (text: string) => {
    setSearchText(text);
    setPagination((p) => ({ ...p, pageIndex: 0 }));
  };
  return { table, search, setSearch };
}
