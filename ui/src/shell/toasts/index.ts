export { toast } from './toast';
export { AppToaster, MAX_VISIBLE_TOASTS, TOAST_DURATION_MS } from './AppToaster';
