import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import * as Tooltip from '@radix-ui/react-tooltip';
import type { Table } from '@tanstack/react-table';
import { Columns3 } from 'lucide-react';
import type { ServiceOrder } from '../../shell/records';
import { menuItem } from './RowMenu';

/** The "Visibilidade de colunas" menu: one check per column, shown or hidden. */
export function ColumnPicker({ table }: { table: Table<ServiceOrder> }) {
  return (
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
  );
}
