import * as Dialog from '@radix-ui/react-dialog';
import { TriangleAlert } from 'lucide-react';
import { Spinner } from './kit';
import { DialogCloseButton } from './Modal';

export interface ConfirmDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: string;
  /** Its line breaks are kept. */
  description: string;
  /** The confirm button's action. The dialog does not close itself: the caller closes it when done. */
  onConfirm(): void;
  confirmText?: string;
  cancelText?: string;
  /** Draws the confirm button red, for actions that destroy something. */
  destructive?: boolean;
  /** While the caller works: the confirm button reads "Processando..." with a spinner, and both buttons are disabled. */
  isLoading?: boolean;
}

const buttonBase =
  'inline-flex h-10 items-center justify-center rounded-md px-4 text-sm font-medium transition-colors ' +
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:pointer-events-none disabled:opacity-50';

/** A modal question before an action; cancel, the close control and a click outside do nothing else. */
export function ConfirmDialog({
  open,
  onOpenChange,
  title,
  description,
  onConfirm,
  confirmText = 'Confirmar',
  cancelText = 'Cancelar',
  destructive = false,
  isLoading = false,
}: ConfirmDialogProps) {
  // While the caller's work runs, the dialog cannot be dismissed half-way through it.
  const change = (next: boolean) => {
    if (!next && isLoading) return;
    onOpenChange(next);
  };
  return (
    <Dialog.Root open={open} onOpenChange={change}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/70" />
        <Dialog.Content className="fixed top-1/2 left-1/2 z-50 grid w-full max-w-md -translate-x-1/2 -translate-y-1/2 gap-4 rounded-lg border bg-card p-6 text-card-foreground shadow-lg">
          <div className="flex flex-col gap-2">
            <Dialog.Title className="flex items-center gap-2 text-lg font-semibold">
              <TriangleAlert className={`size-5 shrink-0 ${destructive ? 'text-red-500' : 'text-warning'}`} aria-hidden />
              {title}
            </Dialog.Title>
            <Dialog.Description className="text-sm whitespace-pre-line [overflow-wrap:anywhere] text-muted-foreground">
              {description}
            </Dialog.Description>
          </div>
          <div className="flex flex-col-reverse gap-2 sm:flex-row sm:justify-end">
            <button
              type="button"
              className={`${buttonBase} border bg-transparent hover:bg-accent`}
              disabled={isLoading}
              onClick={() => change(false)}
            >
              {cancelText}
            </button>
            <button
              type="button"
              className={`${buttonBase} ${
                destructive ? 'bg-red-600 text-white hover:bg-red-700' : 'bg-primary text-primary-foreground hover:bg-primary/90'
              }`}
              disabled={isLoading}
              onClick={onConfirm}
            >
              {isLoading ? (
                <>
                  <Spinner className="mr-2 size-4" />
                  Processando...
                </>
              ) : (
                confirmText
              )}
            </button>
          </div>
          <DialogCloseButton disabled={isLoading} />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
