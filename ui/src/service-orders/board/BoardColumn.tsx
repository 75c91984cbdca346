import { useDroppable } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy, type SortingStrategy } from '@dnd-kit/sortable';
import { memo, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { withAlpha } from '../../shell/records';
import { textOnTint } from '../../shell/theme/contrast';
import type { StatusInfo, ServiceOrder } from '../../shell/records';
import { SortableOSCard } from './OSCard';

/**
 * Cards a column puts on the page at first, and again each time its list is scrolled near the
 * end: a board of thousands of orders then costs a few screens of cards, not all of them.
 */
export const CARDS_PER_STEP = 16;

/** How many of a column's cards are on the page; grows as the body is scrolled toward its end. */
function useCardsShown(total: number) {
  const [shown, setShown] = useState(CARDS_PER_STEP);
  const bodyRef = useRef<HTMLDivElement>(null);
  const endRef = useRef<HTMLDivElement>(null);
  const everything = typeof IntersectionObserver === 'undefined';
  useEffect(() => {
    const end = endRef.current;
    if (everything || !end || shown >= total) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setShown((n) => n + CARDS_PER_STEP);
      },
      { root: bodyRef.current, rootMargin: '0px 0px 600px 0px' },
    );
    observer.observe(end);
    return () => observer.disconnect();
  }, [everything, shown, total]);
  return { count: everything ? total : Math.min(shown, total), bodyRef, endRef };
}

/** How a column looks while a card is dragged. */
export type ColumnMark = 'none' | 'allowed' | 'allowed-over';

// Cards make room only inside the column of the dragged card; other columns stay still.
const withinColumn: SortingStrategy = (args) => (args.activeIndex < 0 ? null : verticalListSortingStrategy(args));

export function markStyle(mark: ColumnMark, color: string): CSSProperties | undefined {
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
  const { count, bodyRef, endRef } = useCardsShown(orders.length);
  const visible = useMemo(() => (count >= orders.length ? orders : orders.slice(0, count)), [orders, count]);
  const ids = useMemo(() => visible.map((os) => os.id), [visible]);
  return (
    <section
      ref={setNodeRef}
      aria-label={info.columnTitle}
      data-status={info.status}
      data-mark={mark}
      // Five columns share the visible width (at most 280 px each), so a laptop shows five whole
      // columns and scrolls sideways to the rest; a wide screen shows all seven.
      className="flex min-h-0 min-w-[clamp(170px,calc((100%_-_2rem)/5),280px)] flex-1 basis-0 flex-col rounded-lg border bg-card/40 transition-transform 2xl:min-w-[clamp(170px,calc((100%_-_4rem)/5),280px)]"
      style={markStyle(mark, info.color)}
    >
      {/* Narrow columns break a long title on two lines; every header keeps that height. */}
      <header className="flex min-h-[3.25rem] items-center gap-2 border-b px-2.5 py-1.5 2xl:min-h-0 2xl:px-3 2xl:py-2.5">
        <span className="size-2.5 shrink-0 rounded-full" style={{ backgroundColor: info.color }} aria-hidden />
        <h2 className="line-clamp-2 text-sm leading-tight font-semibold" title={info.columnTitle}>
          {info.columnTitle}
        </h2>
        <span
          className="ml-auto shrink-0 rounded-full px-2 py-0.5 text-xs font-semibold"
          // The number in the colour's hue, lightened where the colour alone would not read.
          style={{ backgroundColor: withAlpha(info.color, '20'), color: textOnTint(info.color, 0x20 / 255) }}
          data-testid="column-count"
        >
          {orders.length}
        </span>
      </header>
      <div ref={bodyRef} className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto p-1.5 2xl:p-2">
        <SortableContext items={ids} strategy={withinColumn}>
          {visible.map((os) => (
            <SortableOSCard key={os.id} os={os} now={now} onOpen={onOpen} />
          ))}
        </SortableContext>
        {count < orders.length && <div ref={endRef} className="h-px shrink-0" aria-hidden />}
        {orders.length === 0 && (
          <p className="py-6 text-center text-sm text-muted-foreground">{mark === 'none' ? 'Nenhuma OS' : 'Solte aqui'}</p>
        )}
      </div>
    </section>
  );
});
