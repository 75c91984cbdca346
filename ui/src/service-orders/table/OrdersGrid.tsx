import { flexRender, type Table } from '@tanstack/react-table';
import { deadlineTint, type ServiceOrder } from '../../shell/records';
import { COLUMN_WIDTHS } from './columns';

/** The rows of the current page under their headers; a row whose deadline is near is tinted. */
export function OrdersGrid({ table }: { table: Table<ServiceOrder> }) {
  const rows = table.getRowModel().rows;
  return (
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
          {rows.length === 0 ? (
            <tr>
              <td colSpan={table.getVisibleLeafColumns().length} className="h-24 text-center text-muted-foreground">
                Nenhuma OS encontrada.
              </td>
            </tr>
          ) : (
            rows.map((row) => {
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
  );
}
