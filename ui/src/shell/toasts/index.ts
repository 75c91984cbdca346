// Screens show toasts with `toast.success(text, options)`, `toast.loading(text)` (returns its
// handle), `toast.dismiss(handle)` and `toast.dismiss()` for all.
export { toast } from 'sonner';
export { AppToaster, MAX_VISIBLE_TOASTS, TOAST_DURATION_MS } from './AppToaster';
