import { useDroppable } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy, type SortingStrategy } from '@dnd-kit/sortable';
import { memo, useMemo, type CSSProperties } from 'react';
import { withAlpha } from '../display';
import type { StatusInfo } from '../statuses';
import type { ServiceOrder } from '../types';
import { SortableOSCard } from './OSCard';

/** How a column looks while a card is dragged. */
export type ColumnMark = 'none' | 'allowed' | 'allowed-over';

// Cards make room only inside the column of the dragged card; other columns stay still.
const withinColumn: SortingStrategy = (args) => (args.activeIndex < 0 ? null : verticalListSortingStrategy(args));

function markStyle(mark: ColumnMark, color: string): CSSProperties | undefined {
  if (mark === 'allowed') return { backgroundColor: withAlpha(color, '0D'), outline: `1px dashed ${color}`, outlineOffset: '-1px' };
  if (mark === 'allowed-over') {
    return { backgroundColor: withAlpha(color, '26'), outline: `2px solid ${color}`, outlineOffset: '-2px', transform: 'scale(1.02)' };
  }
  return undefined;
}

export const BoardColumn = memo(function BoardColumn({
  info,
  orders,
  mark,
  now,
  onOpen,
}: {
  info: StatusInfo;
  orders: readonly ServiceOrder[];
  mark: ColumnMark;
  now: Date;
  onOpen(os: ServiceOrder): void;
}) {
  const { setNodeRef } = useDroppable({ id: info.status });
  const ids = useMemo(() => orders.map((os) => os.id), [orders]);
  return (
    <section
      ref={setNodeRef}
      aria-label={info.columnTitle}
      data-status={info.status}
      data-mark={mark}
      className="flex min-h-0 min-w-[280px] flex-1 basis-0 flex-col rounded-lg border bg-card/40 transition-transform"
      style={markStyle(mark, info.color)}
    >
      <header className="flex items-center gap-2 border-b px-3 py-2.5">
        <span className="size-2.5 shrink-0 rounded-full" style={{ backgroundColor: info.color }} aria-hidden />
        <h2 className="truncate text-sm font-semibold">{info.columnTitle}</h2>
        <span
          className="ml-auto rounded-full px-2 py-0.5 text-xs font-semibold"
          style={{ backgroundColor: withAlpha(info.color, '20'), color: info.color }}
          data-testid="column-count"
        >
          {orders.length}
        </span>
      </header>
      <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto p-2">
        <SortableContext items={ids} strategy={withinColumn}>
          {orders.map((os) => (
            <SortableOSCard key={os.id} os={os} now={now} onOpen={onOpen} />
          ))}
        </SortableContext>
        {orders.length === 0 && (
          <p className="py-6 text-center text-sm text-muted-foreground">{mark === 'none' ? 'Nenhuma OS' : 'Solte aqui'}</p>
        )}
      </div>
    </section>
  );
});
