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
import * as Tooltip from '@radix-ui/react-tooltip';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ConfirmDialog, Spinner } from '../../shell/controls';
import { toast } from '../../shell/toasts';
import { mark, markAfterPaint, PERF_MARKS } from '../perfMarks';
import { osLabel, STATUS_TABLE } from '../../shell/records';
import { allowedColumns } from '../transitions';
import type { ServiceOrder } from '../../shell/records';
import { BoardColumn, type ColumnMark } from './BoardColumn';
import { judgeDrop, statusIndex, targetStatusOf } from './dropRule';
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
  if (under.length > 0) return [under.find((c) => typeof c.id === 'number') ?? under[0]!];
  // A keyboard drag has no pointer: the column the card was carried into is the one it overlaps
  // (the nearest centre alone can be the card's own place when columns are tall).
  const overlapped = rectIntersection(args);
  if (overlapped.length > 0) return [overlapped[0]!];
  return closestCenter(args);
};

export interface StatusBoardProps {
  orders: readonly ServiceOrder[];
  loading: boolean;
  onOpen(os: ServiceOrder): void;
  /** The status change; the card moves when the refreshed list arrives. */
  onChangeStatus(id: number, status: string): Promise<unknown> | void;
  /** Today, for the cards' deadline lines (tests fix it). */
  now?: Date;
}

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
  // One "today" per list, so the cards do not re-render on every drag step.
  const now = useMemo(() => fixedNow ?? new Date(), [fixedNow, orders]);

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
  const openUnlessDragged = useCallback(
    (os: ServiceOrder) => {
      if (!dragSincePress.current) onOpen(os);
    },
    [onOpen],
  );

  const onDragStart = useCallback((event: DragStartEvent) => {
    dragSincePress.current = true;
    mark(PERF_MARKS.dragStart);
    if (typeof event.active.id === 'number') setDrag({ activeId: event.active.id, overId: null });
  }, []);
  const onDragOver = useCallback((event: DragOverEvent) => {
    const overId = event.over?.id ?? null;
    setDrag((d) => (d && d.overId !== overId ? { ...d, overId } : d));
  }, []);
  const onDragEnd = useCallback(
    (event: DragEndEvent) => {
      mark(PERF_MARKS.drop);
      setDrag(null);
      const outcome = judgeDrop(event.active.id, event.over?.id, statusById);
      if (outcome.kind === 'refuse') toast.error(outcome.message, { style: REFUSAL_TOAST_STYLE });
      else if (outcome.kind === 'confirm-cancel') setPendingCancel({ id: outcome.id, status: outcome.status });
      else if (outcome.kind === 'move') void onChangeStatus(outcome.id, outcome.status);
    },
    [statusById, onChangeStatus],
  );
  const onDragCancel = useCallback(() => setDrag(null), []);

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

  return (
    <Tooltip.Provider delayDuration={300}>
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
        <div
          className="flex min-h-0 flex-1 gap-2 overflow-x-auto pb-2 2xl:gap-4"
          data-testid="status-board"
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
    </Tooltip.Provider>
  );
}
