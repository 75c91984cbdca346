import { toast } from '../toasts';
import { isInsideHost } from './host';

export const NATIVE_ONLY_MESSAGE = 'Ação disponível apenas no app desktop.';

/**
 * Whether a native-only action (a folder picker, opening a folder, moving folders) can run here.
 * In a browser the user is told so, rather than the click doing nothing.
 */
export function nativeActionAvailable(): boolean {
  if (isInsideHost()) return true;
  toast.warning(NATIVE_ONLY_MESSAGE);
  return false;
}
