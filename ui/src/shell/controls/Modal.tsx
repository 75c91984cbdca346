// Apart from the form controls: the dialog library is not needed by the sign-in screen.
import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { Tip } from './Tip';

/** A modal dialog with a title, an optional description and a close control. */
export function Modal({
  open,
  onOpenChange,
  title,
  description,
  children,
  className = 'max-w-lg',
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: ReactNode;
  description?: ReactNode;
  children: ReactNode;
  className?: string;
}) {
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/70" />
        <Dialog.Content
          className={`fixed top-1/2 left-1/2 z-50 flex max-h-[90vh] w-[calc(100%-2rem)] -translate-x-1/2 -translate-y-1/2 flex-col gap-4 overflow-hidden rounded-lg border bg-card p-6 text-card-foreground shadow-lg ${className}`}
          {...(description ? {} : { 'aria-describedby': undefined })}
        >
          <div className="flex flex-col gap-1.5 pr-6">
            <Dialog.Title className="text-lg font-semibold">{title}</Dialog.Title>
            {description && <Dialog.Description className="text-sm text-muted-foreground">{description}</Dialog.Description>}
          </div>
          {children}
          <DialogCloseButton />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/** The "Fechar" cross in a dialog's top right corner; inert while `disabled`. */
export function DialogCloseButton({ disabled = false }: { disabled?: boolean }) {
  return (
    <Tip label="Fechar">
      <Dialog.Close
        className="absolute top-4 right-4 rounded-sm opacity-70 hover:opacity-100 disabled:pointer-events-none"
        aria-label="Fechar"
        disabled={disabled}
      >
        <X className="size-4" aria-hidden />
      </Dialog.Close>
    </Tip>
  );
}
