import * as Dialog from '@radix-ui/react-dialog';
import { Check, DollarSign, FileText, Folder, Pause, Pencil, Play, Trash2 } from 'lucide-react';
import { fileService, nativeActionAvailable } from '../../shell/bridge';
import { isClosedStatus, osLabel, type ServiceOrder } from '../../shell/records';
import { TipButton } from './InfoParts';
import type { DetailsActions } from './useDetailsActions';

const iconButton =
  'inline-flex h-9 items-center justify-center gap-1.5 rounded-md border px-2.5 text-sm font-medium hover:bg-accent disabled:opacity-50';

function openFolder(path: string) {
  if (nativeActionAvailable()) void fileService.openFolder(path);
}

export interface DetailsHeaderProps {
  os: ServiceOrder;
  onEdit(os: ServiceOrder): void;
  onAskDelete(): void;
  onAddExpense(): void;
  /** From useDetailsActions, kept by the dialog so a change in flight outlives the header. */
  actions: DetailsActions;
}

/** The order's name and reference, and its actions: pause or resume, edit, folder, delete, expense, complete. */
export function DetailsHeader({ os, onEdit, onAskDelete, onAddExpense, actions }: DetailsHeaderProps) {
  const closed = isClosedStatus(os.status);
  const paused = Boolean(os.deadlinePausedAt);
  return (
    <div className="flex flex-wrap items-start justify-between gap-4 pr-8">
      <div className="flex items-center gap-3">
        <FileText className="size-6 text-primary" aria-hidden />
        <div>
          <Dialog.Title className="text-lg font-semibold">{osLabel(os)}</Dialog.Title>
          {os.number && <p className="text-sm text-muted-foreground">Ref: {os.number}</p>}
        </div>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        {!closed && (
          <button
            type="button"
            className={`${iconButton} border-orange-500 text-orange-500`}
            disabled={actions.deadlinePending}
            onClick={() => actions.toggleDeadline(os)}
          >
            {paused ? <Play className="size-4" aria-hidden /> : <Pause className="size-4" aria-hidden />}
            {actions.deadlinePending ? '...' : paused ? 'Retomar' : 'Pausar'}
          </button>
        )}
        <TipButton tip="Editar" className={iconButton} onClick={() => onEdit(os)}>
          <Pencil className="size-4" aria-hidden />
        </TipButton>
        {os.folderPath && (
          <TipButton tip="Abrir pasta" className={`${iconButton} text-blue-500`} onClick={() => openFolder(os.folderPath as string)}>
            <Folder className="size-4" aria-hidden />
          </TipButton>
        )}
        <TipButton tip="Excluir" className={`${iconButton} text-red-500`} onClick={onAskDelete}>
          <Trash2 className="size-4" aria-hidden />
        </TipButton>
        <TipButton tip="Adicionar despesa" className={iconButton} onClick={onAddExpense}>
          <DollarSign className="size-4" aria-hidden />
        </TipButton>
        {!closed && (
          <button
            type="button"
            className={`${iconButton} border-green-700 bg-green-700 text-white hover:bg-green-800`}
            disabled={actions.completing}
            onClick={() => actions.complete(os)}
          >
            <Check className="size-4" aria-hidden />
            {actions.completing ? '...' : 'Concluir'}
          </button>
        )}
      </div>
    </div>
  );
}
