/**
 * Performance API marks around the status board, read by the board benchmark (bench/ui). Cheap,
 * and harmless where the Performance API is missing.
 */
export const PERF_MARKS = {
  listArrived: 'tarvo:os-list-arrived',
  boardPainted: 'tarvo:os-board-painted',
  dragStart: 'tarvo:os-drag-start',
  drop: 'tarvo:os-drop',
} as const;

export function mark(name: string): void {
  try {
    performance.mark(name);
  } catch {
    // No Performance API: nothing to record.
  }
}

/** Marks once the browser has painted what was just committed (the frame after the next one starts). */
export function markAfterPaint(name: string): void {
  if (typeof requestAnimationFrame !== 'function') return;
  requestAnimationFrame(() => setTimeout(() => mark(name), 0));
}
