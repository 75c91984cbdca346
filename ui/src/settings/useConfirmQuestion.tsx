import { useCallback, useRef, useState, type ReactNode } from 'react';
import { ConfirmDialog } from '../shell/controls';

/**
 * A yes/no question that a flow can await: `ask(text)` opens the confirm dialog and resolves true
 * on "Confirmar", false on "Cancelar", Escape or the close of the dialog. The text keeps its lines.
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
    <ConfirmDialog
      open={text !== null}
      onOpenChange={(open) => !open && settle(false)}
      title={title}
      description={text ?? ''}
      onConfirm={() => settle(true)}
    />
  );
  return [dialog, ask];
}
