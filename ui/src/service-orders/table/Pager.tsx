import type { Table } from '@tanstack/react-table';
import { ChevronLeft, ChevronRight, ChevronsLeft, ChevronsRight, type LucideIcon } from 'lucide-react';
import { Tip } from '../../shell/controls';
import type { ServiceOrder } from '../../shell/records';
import { pageText, showingText } from './tableRules';

const navButton =
  'inline-flex size-8 items-center justify-center rounded-md border hover:bg-accent disabled:pointer-events-none disabled:opacity-50';

function PageButton({ label, Icon, disabled, onClick }: { label: string; Icon: LucideIcon; disabled: boolean; onClick(): void }) {
  return (
    <Tip label={label}>
      <button type="button" aria-label={label} className={navButton} disabled={disabled} onClick={onClick}>
        <Icon className="size-4" aria-hidden />
      </button>
    </Tip>
  );
}

/** Below the table: which rows show of how many, and the buttons between pages. */
export function Pager({ table }: { table: Table<ServiceOrder> }) {
  const total = table.getFilteredRowModel().rows.length;
  const { pageIndex } = table.getState().pagination;
  return (
    <div className="flex flex-wrap items-center justify-between gap-2 text-sm">
      <p className="text-muted-foreground">{showingText(pageIndex, total)}</p>
      <div className="flex items-center gap-1">
        <PageButton label="Primeira página" Icon={ChevronsLeft} disabled={!table.getCanPreviousPage()} onClick={() => table.firstPage()} />
        <PageButton
          label="Página anterior"
          Icon={ChevronLeft}
          disabled={!table.getCanPreviousPage()}
          onClick={() => table.previousPage()}
        />
        <span className="px-2">{pageText(pageIndex, table.getPageCount())}</span>
        <PageButton label="Próxima página" Icon={ChevronRight} disabled={!table.getCanNextPage()} onClick={() => table.nextPage()} />
        <PageButton label="Última página" Icon={ChevronsRight} disabled={!table.getCanNextPage()} onClick={() => table.lastPage()} />
      </div>
    </div>
  );
}
