import * as AlertDialog from '@radix-ui/react-alert-dialog';
import { TriangleAlert } from 'lucide-react';
import { useCallback, useRef, useState, type ReactNode } from 'react';
import { buttonClass } from '../shell/controls';

/**
 * A yes/no question that a flow can await: `ask(text)` opens the dialog and resolves true on
 * "Confirmar", false on "Cancelar", Escape or the close of the dialog. The text keeps its lines.
 */
export function useConfirmQuestion(title: string): [ReactNode, (text: string) => Promise<boolean>] {
  const [text, setText] = useState<string | null>(null);
  const answer = useRef<((yes: boolean) => void) | null>(null);

  const settle = useCallback((yes: boolean) => {
    answer.current?.(yes);
    answer.current = null;
    setText(null);
  }, []);

  const ask = useCallback((question: string) => {
    answer.current?.(false); // a question still open counts as declined
    return new Promise<boolean>((resolve) => {
      answer.current = resolve;
      setText(question);
    });
  }, []);

  const dialog = (
    <AlertDialog.Root open={text !== null} onOpenChange={(open) => !open && settle(false)}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-50 bg-black/70" />
        <AlertDialog.Content className="fixed top-1/2 left-1/2 z-50 grid w-[calc(100%-2rem)] max-w-lg -translate-x-1/2 -translate-y-1/2 gap-4 rounded-lg border bg-card p-6 text-card-foreground shadow-lg">
          <AlertDialog.Title className="flex items-center gap-2 text-lg font-semibold">
            <TriangleAlert className="size-5 shrink-0 text-warning" aria-hidden />
            {title}
          </AlertDialog.Title>
          <AlertDialog.Description className="text-sm whitespace-pre-line [overflow-wrap:anywhere] text-muted-foreground">
            {text}
          </AlertDialog.Description>
          <div className="flex flex-col-reverse gap-2 sm:flex-row sm:justify-end">
            <AlertDialog.Cancel className={buttonClass.outline}>Cancelar</AlertDialog.Cancel>
            <AlertDialog.Action className={buttonClass.primary} onClick={() => settle(true)}>
              Confirmar
            </AlertDialog.Action>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
  return [dialog, ask];
}
