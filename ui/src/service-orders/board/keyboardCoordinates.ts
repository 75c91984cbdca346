import type { KeyboardCoordinateGetter } from '@dnd-kit/core';
import { sortableKeyboardCoordinates } from '@dnd-kit/sortable';
import { isEdgeTargetId } from './dropRule';

/**
 * Left and right arrows carry the dragged card to the next column that way (column ids are
 * status texts), centred on it; up and down move it among the cards of a column. The card's own
 * column never counts as "the next one", so each press changes the column.
 */
export const boardKeyboardCoordinates: KeyboardCoordinateGetter = (event, args) => {
  if (event.code !== 'ArrowLeft' && event.code !== 'ArrowRight') return sortableKeyboardCoordinates(event, args);
  event.preventDefault();
  const { active, collisionRect, droppableRects, droppableContainers } = args.context;
  if (!active || !collisionRect) return undefined;
  const centre = collisionRect.left + collisionRect.width / 2;
  const toRight = event.code === 'ArrowRight';
  let best: { left: number; width: number; top: number; bottom: number; distance: number } | null = null;
  for (const container of droppableContainers.getEnabled()) {
    // Columns only: the edge targets stand for columns the keys reach anyway (the board scrolls).
    if (typeof container.id !== 'string' || isEdgeTargetId(container.id)) continue;
    const rect = droppableRects.get(container.id);
    if (!rect) continue;
    const beyond = toRight ? rect.left > centre : rect.right < centre;
    if (!beyond) continue;
    const distance = Math.abs(rect.left + rect.width / 2 - centre);
    if (!best || distance < best.distance) best = { left: rect.left, width: rect.width, top: rect.top, bottom: rect.bottom, distance };
  }
  if (!best) return undefined;
  const maxTop = Math.max(best.top, best.bottom - collisionRect.height);
  return {
    x: best.left + (best.width - collisionRect.width) / 2,
    y: Math.min(Math.max(collisionRect.top, best.top), maxTop),
  };
};
