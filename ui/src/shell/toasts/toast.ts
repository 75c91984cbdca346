import type { ExternalToast } from 'sonner';
import { lateModule } from '../late';

// The toast library comes after the first screen has been painted (it is a sizeable part of the
// first script otherwise). Until it has arrived, toasts wait in order and are shown when it
// arrives; a toast asked for before then gets its handle at once, so it can still be dismissed.
export const toastCode = lateModule(() => import('sonner'));

type Message = Parameters<typeof import('sonner').toast.success>[0];
type Kind = 'success' | 'error' | 'info' | 'warning' | 'loading';
type Handle = string | number;

const waiting: ((sonner: typeof import('sonner')) => void)[] = [];
let fetching = false;
let nextHandle = 0;

function whenLoaded(call: (sonner: typeof import('sonner')) => void): void {
  waiting.push(call);
  if (fetching) return;
  fetching = true;
  toastCode.load().then(
    (sonner) => {
      fetching = false;
      for (const queued of waiting.splice(0)) {
        try {
          queued(sonner);
        } catch (error) {
          // One toast that cannot be shown does not hold back the others.
          console.error('[toast]', error);
        }
      }
    },
    // The toasts stay queued: the next toast asks for the code again.
    () => {
      fetching = false;
    },
  );
}

function show(kind: Kind) {
  return (message: Message, data?: ExternalToast): Handle => {
    const sonner = toastCode.get();
    if (sonner && waiting.length === 0) return sonner.toast[kind](message, data);
    const id = data?.id ?? `toast-${++nextHandle}`;
    whenLoaded((s) => s.toast[kind](message, { ...data, id }));
    return id;
  };
}

/**
 * Screens show toasts with `toast.success(text, options)`, `toast.loading(text)` (returns its
 * handle), `toast.dismiss(handle)` and `toast.dismiss()` for all.
 */
export const toast = {
  success: show('success'),
  error: show('error'),
  info: show('info'),
  warning: show('warning'),
  loading: show('loading'),
  dismiss(handle?: Handle): Handle {
    const sonner = toastCode.get();
    if (sonner && waiting.length === 0) return sonner.toast.dismiss(handle);
    whenLoaded((s) => s.toast.dismiss(handle));
    return handle ?? '';
  },
};
