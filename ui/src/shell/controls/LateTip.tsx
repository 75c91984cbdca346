import { useEffect, useSyncExternalStore, type ReactElement } from 'react';
import { lateModule, loadLateModulesAfterPaint } from '../late';

const tipCode = lateModule(() => import('./Tip'));

/**
 * `Tip` for the controls of the first screen (the sign-in form's eye button): the tooltip's code
 * (with its positioning library) comes after that screen has been painted, and until then the
 * control shows without its tooltip.
 */
export function LateTip({ label, side, children }: { label: string; side?: 'top' | 'right' | 'bottom' | 'left'; children: ReactElement }) {
  const code = useSyncExternalStore(tipCode.subscribe, tipCode.get);
  useEffect(() => {
    if (!code) loadLateModulesAfterPaint();
  }, [code]);
  if (!code) return children;
  return (
    <code.Tip label={label} side={side}>
      {children}
    </code.Tip>
  );
}
