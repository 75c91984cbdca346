/**
 * Performance API marks read by the benchmarks (bench/): cheap, and harmless where the
 * Performance API is missing.
 */

/** The first screen (the sign-in form) is on the page and a frame showing it has gone out. */
export const FIRST_SCREEN_PAINTED = 'tarvo:first-screen-painted';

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

/**
 * Marks at the start of the frame after the next: the frame that showed what was just committed
 * has then been handed over, even where the engine paints after the frame's scripts.
 */
export function markAfterNextFrame(name: string): void {
  if (typeof requestAnimationFrame !== 'function') return;
  requestAnimationFrame(() => requestAnimationFrame(() => mark(name)));
}
