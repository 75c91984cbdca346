/**
 * Code the first screen does not need in order to show itself (the toast area, the tooltips):
 * kept out of the first script and fetched once that screen has been painted, or earlier when
 * something asks for it.
 */

/** A module fetched on demand, readable synchronously once it has arrived. */
export interface LateModule<T> {
  /** The module, once it has arrived. */
  get(): T | undefined;
  /** Fetches the module (once); resolves with it. */
  load(): Promise<T>;
  /** Calls `listener` when the module arrives; returns the unsubscription. */
  subscribe(listener: () => void): () => void;
}

const allLate: LateModule<unknown>[] = [];

export function lateModule<T>(importer: () => Promise<T>): LateModule<T> {
  let value: T | undefined;
  let pending: Promise<T> | undefined;
  const listeners = new Set<() => void>();
  const late: LateModule<T> = {
    get: () => value,
    load() {
      pending ??= importer().then(
        (m) => {
          value = m;
          for (const listener of [...listeners]) listener();
          return m;
        },
        (error: unknown) => {
          // A failed fetch (the server restarting, say) may be tried again by the next caller.
          pending = undefined;
          throw error;
        },
      );
      return pending;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  allLate.push(late as LateModule<unknown>);
  return late;
}

/** Fetches every late module now (the unit tests render whole screens without waiting on code). */
export async function loadLateModules(): Promise<void> {
  await Promise.all(allLate.map((late) => late.load()));
}

let afterPaintStarted = false;

/**
 * Fetches every late module once the page has painted what it has just rendered (the start of the
 * frame after the next, then a task): the first screen is on the screen before any of it runs.
 * Only the first call counts.
 */
export function loadLateModulesAfterPaint(): void {
  if (afterPaintStarted) return;
  afterPaintStarted = true;
  const start = () => setTimeout(() => void loadLateModules().catch(() => undefined), 0);
  if (typeof requestAnimationFrame !== 'function') start();
  else requestAnimationFrame(() => requestAnimationFrame(start));
}
