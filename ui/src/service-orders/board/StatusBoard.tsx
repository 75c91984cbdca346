import {
  closestCenter,
  DndContext,
  DragOverlay,
  KeyboardSensor,
  PointerSensor,
  pointerWithin,
  rectIntersection,
  useSensor,
  useSensors,
  type Announcements,
  type CollisionDetection,
  type DragEndEvent,
  type DragOverEvent,
  type DragStartEvent,
  type UniqueIdentifier,
} from '@dnd-kit/core';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ConfirmDialog, Spinner } from '../../shell/controls';
import { toast } from '../../shell/toasts';
import { mark, markAfterPaint, PERF_MARKS } from '../perfMarks';
import { osLabel, STATUS_TABLE } from '../../shell/records';
import { allowedColumns } from '../transitions';
import type { ServiceOrder } from '../../shell/records';
import { BoardColumn, type ColumnMark } from './BoardColumn';
import { isEdgeTargetId, judgeDrop, statusIndex, targetStatusOf } from './dropRule';
import { EdgeTargets } from './EdgeTargets';
import { boardKeyboardCoordinates } from './keyboardCoordinates';
import { OSCardView } from './OSCard';

export const CANCEL_CONFIRMATION = {
  title: 'Confirmar cancelamento',
  description:
    'Ao marcar esta OS como Cancelada, ela não poderá ser movida para nenhuma outra categoria e nenhuma funcionalidade poderá ser executada nela. Tem certeza que deseja continuar?',
  cancelText: 'Não, manter',
  confirmText: 'Sim, cancelar',
} as const;

// The refusal's red, one shade darker than #EF4444 so that its white text reads (4.8:1).
const REFUSAL_TOAST_STYLE = { background: '#DC2626', color: '#FFFFFF', borderColor: '#DC2626' } as const;

/**
 * The column or card under the pointer (a card stands for its column); with the pointer over
 * neither, or when dragging by keyboard, the one whose centre is nearest the dragged card's.
 */
const dropTarget: CollisionDetection = (args) => {
  const under = pointerWithin(args);
  // An edge target lies over the columns in view: under the pointer, it is the one meant.
  const edge = under.find((c) => isEdgeTargetId(c.id));
  if (edge) return [edge];
  if (under.length > 0) return [under.find((c) => typeof c.id === 'number') ?? under[0]!];
  // A keyboard drag has no pointer: the column the card was carried into is the one it overlaps
  // (the nearest centre alone can be the card's own place when columns are tall).
  const overlapped = rectIntersection(args);
  if (overlapped.length > 0) return [overlapped[0]!];
  return closestCenter(args);
};

/**
 * Today for the cards' deadline lines: read again with each list, but the same object while the
 * date stays the same, so that a changed list (a moved card) re-renders only the cards it changed.
 */
function useToday(fixedNow: Date | undefined, orders: readonly ServiceOrder[]): Date {
  const kept = useRef<Date | null>(null);
  return useMemo(() => {
    if (fixedNow) return fixedNow;
    const now = new Date();
    if (kept.current?.toDateString() !== now.toDateString()) kept.current = now;
    return kept.current;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a new list is when the date is read again
  }, [fixedNow, orders]);
}

export interface StatusBoardProps {
  orders: readonly ServiceOrder[];
  loading: boolean;
  onOpen(os: ServiceOrder): void;
  /** The status change; the card moves when the refreshed list arrives. */
  onChangeStatus(id: number, status: string): Promise<unknown> | void;
  /** Today, for the cards' deadline lines (tests fix it). */
  now?: Date;
}

/** Columns less than this share in view count as out of view while a card is dragged. */
const IN_VIEW_SHARE = 0.6;

interface Offscreen {
  left: string[];
  right: string[];
}
const NONE_OFFSCREEN: Offscreen = { left: [], right: [] };

/** The board's columns out of view, by side. */
function offscreenColumns(board: HTMLElement | null): Offscreen {
  if (!board) return NONE_OFFSCREEN;
  const view = board.getBoundingClientRect();
  if (view.width <= 0) return NONE_OFFSCREEN;
  const out: Offscreen = { left: [], right: [] };
  for (const column of board.querySelectorAll<HTMLElement>(':scope > [data-status]')) {
    const r = column.getBoundingClientRect();
    const seen = Math.min(r.right, view.right) - Math.max(r.left, view.left);
    if (r.width > 0 && seen < r.width * IN_VIEW_SHARE) out[r.left < view.left ? 'left' : 'right'].push(column.dataset.status ?? '');
  }
  return out;
}

const sameOffscreen = (a: Offscreen, b: Offscreen) => a.left.join('|') === b.left.join('|') && a.right.join('|') === b.right.join('|');

interface DragState {
  activeId: number;
  overId: UniqueIdentifier | null;
}

export function StatusBoard({ orders, loading, onOpen, onChangeStatus, now: fixedNow }: StatusBoardProps) {
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, {
      coordinateGetter: boardKeyboardCoordinates,
      // Enter is left to open the card; Space picks it up.
      keyboardCodes: { start: ['Space'], cancel: ['Escape'], end: ['Space', 'Enter'] },
    }),
  );
  const [drag, setDrag] = useState<DragState | null>(null);
  const [pendingCancel, setPendingCancel] = useState<{ id: number; status: string } | null>(null);
  const now = useToday(fixedNow, orders);

  const statusById = useMemo(() => statusIndex(orders), [orders]);
  const byId = useMemo(() => new Map(orders.map((os) => [os.id, os])), [orders]);
  const columns = useMemo(() => STATUS_TABLE.map((info) => ({ info, orders: orders.filter((os) => os.status === info.status) })), [orders]);

  useEffect(() => {
    if (!loading) markAfterPaint(PERF_MARKS.boardPainted);
  }, [orders, loading]);

  const activeStatus = drag ? statusById.get(drag.activeId) : undefined;
  const allowed = useMemo(() => (drag ? new Set<string>(allowedColumns(activeStatus)) : null), [drag?.activeId, activeStatus]);
  const overStatus = drag?.overId !== null && drag?.overId !== undefined ? targetStatusOf(drag.overId, statusById) : null;
  const markOf = (status: string): ColumnMark => {
    if (!allowed || !allowed.has(status)) return 'none';
    return status === overStatus ? 'allowed-over' : 'allowed';
  };

  // A drag that started since the last press: the click its release may bring is not an "open".
  // The drag library swallows that click only for a moment after the drag ends; a drag cancelled
  // with Escape and released later would otherwise open the card.
  const dragSincePress = useRef(false);
  const boardRef = useRef<HTMLDivElement>(null);
  const [offscreen, setOffscreen] = useState<Offscreen>(NONE_OFFSCREEN);
  const measureOffscreen = useCallback(() => {
    const next = offscreenColumns(boardRef.current);
    setOffscreen((prev) => (sameOffscreen(prev, next) ? prev : next));
  }, []);
  const openUnlessDragged = useCallback(
    (os: ServiceOrder) => {
      if (!dragSincePress.current) onOpen(os);
    },
    [onOpen],
  );

  const onDragStart = useCallback(
    (event: DragStartEvent) => {
      dragSincePress.current = true;
      mark(PERF_MARKS.dragStart);
      if (typeof event.active.id === 'number') setDrag({ activeId: event.active.id, overId: null });
      measureOffscreen();
    },
    [measureOffscreen],
  );
  const onDragOver = useCallback((event: DragOverEvent) => {
    const overId = event.over?.id ?? null;
    setDrag((d) => (d && d.overId !== overId ? { ...d, overId } : d));
  }, []);
  const onDragEnd = useCallback(
    (event: DragEndEvent) => {
      mark(PERF_MARKS.drop);
      setDrag(null);
      setOffscreen(NONE_OFFSCREEN);
      const outcome = judgeDrop(event.active.id, event.over?.id, statusById);
      if (outcome.kind === 'refuse') toast.error(outcome.message, { style: REFUSAL_TOAST_STYLE });
      else if (outcome.kind === 'confirm-cancel') setPendingCancel({ id: outcome.id, status: outcome.status });
      else if (outcome.kind === 'move') void onChangeStatus(outcome.id, outcome.status);
    },
    [statusById, onChangeStatus],
  );
  const onDragCancel = useCallback(() => {
    setDrag(null);
    setOffscreen(NONE_OFFSCREEN);
  }, []);

  const announcements = useMemo<Announcements>(() => {
    const label = (id: UniqueIdentifier) => (typeof id === 'number' && byId.has(id) ? osLabel(byId.get(id)!) : String(id));
    const where = (id: UniqueIdentifier | undefined) => (id === undefined ? '' : (targetStatusOf(id, statusById) ?? ''));
    return {
      onDragStart: ({ active }) => `${label(active.id)} selecionada.`,
      onDragOver: ({ active, over }) => (over ? `${label(active.id)} sobre ${where(over.id)}.` : `${label(active.id)} fora das colunas.`),
      onDragEnd: ({ active, over }) => (over ? `${label(active.id)} solta em ${where(over.id)}.` : `${label(active.id)} solta.`),
      onDragCancel: ({ active }) => `Movimento de ${label(active.id)} cancelado.`,
    };
  }, [byId, statusById]);

  if (loading) {
    return (
      <div className="flex justify-center py-10" role="status" aria-label="Carregando">
        <Spinner />
      </div>
    );
  }

  const active = drag ? byId.get(drag.activeId) : undefined;
  // Out of view and open to the dragged card: shown as targets at the board's edge.
  const edgeColumns = (statuses: readonly string[]) =>
    columns
      .filter(({ info }) => statuses.includes(info.status) && allowed?.has(info.status))
      .map(({ info, orders: columnOrders }) => ({ info, count: columnOrders.length, mark: markOf(info.status) }));

  return (
    <>
      <DndContext
        sensors={sensors}
        collisionDetection={dropTarget}
        onDragStart={onDragStart}
        onDragOver={onDragOver}
        onDragEnd={onDragEnd}
        onDragCancel={onDragCancel}
        accessibility={{
          announcements,
          screenReaderInstructions: {
            draggable:
              'Para mover uma OS, pressione espaço; use as setas para trocar de coluna e espaço ou Enter para soltar. Escape cancela.',
          },
        }}
      >
        <div className="relative flex min-h-0 min-w-0 flex-1">
          <div
            ref={boardRef}
            className="flex min-h-0 min-w-0 flex-1 gap-2 overflow-x-auto pb-2 2xl:gap-4"
            data-testid="status-board"
            onScroll={drag ? measureOffscreen : undefined}
            onPointerDownCapture={() => {
              dragSincePress.current = false;
            }}
            onKeyDownCapture={(event) => {
              // Enter opens a focused card; a key press after a keyboard drag is a new action.
              if (!drag && event.key === 'Enter') dragSincePress.current = false;
            }}
          >
            {columns.map(({ info, orders: columnOrders }) => (
              <BoardColumn
                key={info.status}
                info={info}
                orders={columnOrders}
                mark={markOf(info.status)}
                now={now}
                onOpen={openUnlessDragged}
              />
            ))}
          </div>
          {drag && (
            <>
              <EdgeTargets side="left" columns={edgeColumns(offscreen.left)} />
              <EdgeTargets side="right" columns={edgeColumns(offscreen.right)} />
            </>
          )}
        </div>
        <DragOverlay dropAnimation={null}>
          {active ? (
            <div style={{ opacity: 0.9, transform: 'scale(1.05)', boxShadow: '0 20px 40px -8px rgba(0,0,0,.6)' }} className="rounded-lg">
              <OSCardView os={active} now={now} />
            </div>
          ) : null}
        </DragOverlay>
      </DndContext>
      <ConfirmDialog
        open={pendingCancel !== null}
        onOpenChange={(open) => {
          if (!open) setPendingCancel(null);
        }}
        title={CANCEL_CONFIRMATION.title}
        description={CANCEL_CONFIRMATION.description}
        cancelText={CANCEL_CONFIRMATION.cancelText}
        confirmText={CANCEL_CONFIRMATION.confirmText}
        destructive
        onConfirm={() => {
          if (pendingCancel) void onChangeStatus(pendingCancel.id, pendingCancel.status);
          setPendingCancel(null);
        }}
      />
    </>
  );
}
