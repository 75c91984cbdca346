import { useEffect, useSyncExternalStore, type CSSProperties } from 'react';
import { loadLateModulesAfterPaint } from '../late';
import { toastCode } from './toast';

export const TOAST_DURATION_MS = 4000;
export const MAX_VISIBLE_TOASTS = 3;

// The toaster's colour variables, one set per kind; a toast of no kind (and a loading toast)
// uses the card colours.
const toasterStyle = {
  '--width': '22rem',
  '--normal-bg': 'hsl(var(--card))',
  '--normal-border': 'hsl(var(--border))',
  '--normal-text': 'hsl(var(--card-foreground))',
  '--success-bg': 'hsl(154 80% 12%)',
  '--success-border': 'hsl(var(--success))',
  '--success-text': 'hsl(154 80% 70%)',
  '--error-bg': 'hsl(0 63% 15%)',
  '--error-border': 'hsl(var(--error))',
  '--error-text': 'hsl(0 63% 75%)',
  '--warning-bg': 'hsl(45 95% 12%)',
  '--warning-border': 'hsl(var(--warning))',
  '--warning-text': 'hsl(45 95% 65%)',
  '--info-bg': 'hsl(190 87% 12%)',
  '--info-border': 'hsl(var(--info))',
  '--info-text': 'hsl(190 87% 70%)',
  fontFamily: 'Inter,system-ui,sans-serif',
} as CSSProperties;

const toastStyle: CSSProperties = {
  minWidth: '22rem',
  padding: '1rem 1.25rem',
  fontSize: '.9375rem',
  fontWeight: 500,
  borderWidth: '2px',
  borderStyle: 'solid',
  boxShadow: '0 10px 40px -10px #00000040,0 0 0 1px #00000014',
};

// Top right, but below the header (4rem high) so that its bell and user menu stay reachable.
const TOASTER_OFFSET = { top: 'calc(4rem + 12px)', right: '16px' };

/**
 * The one toast area of the UI. Loading toasts get no close button and stay until dismissed.
 * The visible toasts are laid out one under the other (not stacked on each other), so that an
 * import's several messages can all be read. Its code comes after the first paint: until then the
 * area is empty, and it shows the toasts asked for meanwhile when it arrives.
 */
export function AppToaster() {
  const sonner = useSyncExternalStore(toastCode.subscribe, toastCode.get);
  useEffect(() => {
    if (!sonner) loadLateModulesAfterPaint();
  }, [sonner]);
  if (!sonner) return null;
  const { Toaster } = sonner;
  return (
    <Toaster
      position="top-right"
      theme="dark"
      richColors
      closeButton
      expand
      offset={TOASTER_OFFSET}
      duration={TOAST_DURATION_MS}
      visibleToasts={MAX_VISIBLE_TOASTS}
      style={toasterStyle}
      toastOptions={{ style: toastStyle }}
    />
  );
}
