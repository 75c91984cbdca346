import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';

export const SIDEBAR_STORAGE_KEY = 'sidebar-storage';

interface SidebarState {
  isExpanded: boolean;
}

export interface SidebarStore extends SidebarState {
  toggle(): void;
}

/** The sidebar's width, kept across restarts and sign-outs. */
export const useSidebarStore = create<SidebarStore>()(
  persist(
    (set) => ({
      isExpanded: true,
      toggle: () => set((s) => ({ isExpanded: !s.isExpanded })),
    }),
    {
      name: SIDEBAR_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: ({ isExpanded }): SidebarState => ({ isExpanded }),
      // A stored value of the wrong kind is ignored rather than trusted.
      merge: (persisted, current) => {
        const stored = (persisted as Partial<SidebarState> | undefined)?.isExpanded;
        return typeof stored === 'boolean' ? { ...current, isExpanded: stored } : current;
      },
    },
  ),
);
