import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { MoreHorizontal } from 'lucide-react';
import { Tip } from '../../shell/controls';
import { isClosedStatus, type ServiceOrder } from '../../shell/records';
import type { RowActions } from './useRowActions';

/** The look of an item in the table's menus. */
export const menuItem =
  'flex cursor-default items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none select-none data-[disabled]:pointer-events-none data-[disabled]:opacity-50 data-[highlighted]:bg-accent';

/** The "⋯" menu of one row: details, edit, pause or resume the deadline, delete. */
export function RowMenu({ os, actions }: { os: ServiceOrder; actions: RowActions }) {
  const paused = Boolean(os.deadlinePausedAt);
  const pending = actions.pendingDeadline?.id === os.id ? actions.pendingDeadline : null;
  let deadlineLabel = paused ? 'Retomar Prazo' : 'Pausar Prazo';
  if (pending) deadlineLabel = pending.resuming ? 'Retomando...' : 'Pausando...';
  return (
    <DropdownMenu.Root modal={false}>
      <Tip label="Abrir menu">
        <DropdownMenu.Trigger asChild>
          <button
            type="button"
            aria-label="Abrir menu"
            className="inline-flex size-7 items-center justify-center rounded-md hover:bg-black/10"
          >
            <MoreHorizontal className="size-4" aria-hidden />
          </button>
        </DropdownMenu.Trigger>
      </Tip>
      <DropdownMenu.Portal>
        <DropdownMenu.Content align="end" className="z-50 min-w-44 rounded-md border bg-popover p-1 text-popover-foreground shadow-md">
          <DropdownMenu.Item className={menuItem} onSelect={() => actions.openDetails(os)}>
            Ver detalhes
          </DropdownMenu.Item>
          <DropdownMenu.Item className={menuItem} onSelect={() => actions.edit(os)}>
            Editar
          </DropdownMenu.Item>
          {!isClosedStatus(os.status) && (
            <>
              <DropdownMenu.Separator className="my-1 h-px bg-border" />
              <DropdownMenu.Item className={menuItem} disabled={pending !== null} onSelect={() => actions.toggleDeadline(os)}>
                {deadlineLabel}
              </DropdownMenu.Item>
            </>
          )}
          <DropdownMenu.Separator className="my-1 h-px bg-border" />
          <DropdownMenu.Item className={`${menuItem} text-red-500`} onSelect={() => actions.askDelete(os)}>
            Excluir
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
