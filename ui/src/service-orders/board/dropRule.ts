/** What releasing a dragged card does, decided from the board's ids and the list as shown. */
import type { UniqueIdentifier } from '@dnd-kit/core';
import { checkTransition } from '../transitions';
import type { ServiceOrder } from '../../shell/records';

export type DropOutcome =
  | { kind: 'nothing' }
  | { kind: 'refuse'; message: string }
  | { kind: 'confirm-cancel'; id: number; status: 'Cancelada' }
  | { kind: 'move'; id: number; status: string };

const EDGE_PREFIX = 'edge:';

/** The id of the narrow drop target at the board's edge that stands for a column out of view. */
export const edgeTargetId = (status: string) => `${EDGE_PREFIX}${status}`;
export const isEdgeTargetId = (id: UniqueIdentifier) => typeof id === 'string' && id.startsWith(EDGE_PREFIX);

/**
 * Card ids are numbers and column ids are status texts; a card dropped on stands for the column
 * it is in, and an edge target for the column out of view it names. Judged against the status the
 * dragged card shows now.
 */
export function targetStatusOf(overId: UniqueIdentifier, statusById: ReadonlyMap<number, string>): string | null {
  if (typeof overId === 'string') return isEdgeTargetId(overId) ? overId.slice(EDGE_PREFIX.length) : overId;
  return statusById.get(overId) ?? null;
}

export function judgeDrop(
  activeId: UniqueIdentifier,
  overId: UniqueIdentifier | null | undefined,
  statusById: ReadonlyMap<number, string>,
): DropOutcome {
  if (overId === null || overId === undefined || typeof activeId !== 'number') return { kind: 'nothing' };
  const current = statusById.get(activeId);
  const target = targetStatusOf(overId, statusById);
  if (current === undefined || target === null || target === current) return { kind: 'nothing' };
  const verdict = checkTransition(current, target);
  if (!verdict.allowed) return { kind: 'refuse', message: verdict.message };
  if (target === 'Cancelada') return { kind: 'confirm-cancel', id: activeId, status: 'Cancelada' };
  return { kind: 'move', id: activeId, status: target };
}

export function statusIndex(orders: readonly ServiceOrder[]): Map<number, string> {
  return new Map(orders.map((os) => [os.id, os.status ?? '']));
}
