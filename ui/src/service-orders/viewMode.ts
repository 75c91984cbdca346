/** The service-orders page's view, kept in local storage as the plain text "kanban" or "table". */
export const VIEW_MODE_STORAGE_KEY = 'tarvo-os-view-mode';

export type ViewMode = 'kanban' | 'table';

/** Any other stored value, or none, gives the board. */
export function readViewMode(storage: Pick<Storage, 'getItem'> = localStorage): ViewMode {
  try {
    const stored = storage.getItem(VIEW_MODE_STORAGE_KEY);
    return stored === 'table' ? 'table' : 'kanban';
  } catch {
    return 'kanban';
  }
}

export function writeViewMode(mode: ViewMode, storage: Pick<Storage, 'setItem'> = localStorage): void {
  try {
    storage.setItem(VIEW_MODE_STORAGE_KEY, mode);
  } catch {
    // Storage blocked: the choice lasts as long as the page.
  }
}
