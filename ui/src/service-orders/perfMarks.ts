/** Performance API marks around the status board, read by the board benchmarks (bench/ui, bench/host). */
export const PERF_MARKS = {
  listParsed: 'tarvo:os-list-parsed',
  boardPainted: 'tarvo:os-board-painted',
  dragStart: 'tarvo:os-drag-start',
  drop: 'tarvo:os-drop',
} as const;

export { mark, markAfterPaint } from '../shell/perf';
