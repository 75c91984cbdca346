import { useDroppable } from '@dnd-kit/core';
import { withAlpha } from '../../shell/records';
import type { StatusInfo } from '../../shell/records';
import { textOnTint } from '../../shell/theme/contrast';
import { markStyle, type ColumnMark } from './BoardColumn';
import { edgeTargetId } from './dropRule';

export interface EdgeColumn {
  info: StatusInfo;
  count: number;
  mark: ColumnMark;
}

/** A narrow drop target standing for a column out of view: its dot, title and count, upright. */
function EdgeTarget({ info, count, mark }: EdgeColumn) {
  const { setNodeRef } = useDroppable({ id: edgeTargetId(info.status) });
  return (
    // Solid behind, so the column it covers does not show through the mark's light tint.
    <div ref={setNodeRef} className="flex w-11 flex-col rounded-lg bg-card" data-edge-target={info.status}>
      <div
        className="flex flex-1 flex-col items-center gap-2 rounded-lg border py-3 transition-transform"
        style={markStyle(mark, info.color)}
      >
        <span className="size-2.5 shrink-0 rounded-full" style={{ backgroundColor: info.color }} aria-hidden />
        <span
          className="rounded-full px-1 py-2 text-xs font-semibold [writing-mode:vertical-rl]"
          style={{ backgroundColor: withAlpha(info.color, '20'), color: textOnTint(info.color, 0x20 / 255) }}
        >
          {count}
        </span>
        <span className="text-sm font-semibold whitespace-nowrap [writing-mode:vertical-rl]">{info.columnTitle}</span>
      </div>
    </div>
  );
}

/**
 * While a card is dragged, the columns it may go to that are out of view, as narrow targets at the
 * board's edge on their side: dropped on, a target is its column. The board also scrolls when the
 * card nears its edge; these show at once where the other columns are.
 */
export function EdgeTargets({ side, columns }: { side: 'left' | 'right'; columns: readonly EdgeColumn[] }) {
  if (columns.length === 0) return null;
  return (
    <div
      className={`pointer-events-none absolute inset-y-0 z-10 flex gap-1 pb-2 ${side === 'left' ? 'left-0' : 'right-0'}`}
      data-testid={`edge-targets-${side}`}
    >
      {columns.map((c) => (
        <EdgeTarget key={c.info.status} {...c} />
      ))}
    </div>
  );
}
