/**
 * The details view of one service order: its header and badges, and the edit action. The tabs
 * and the other actions (deadline, folder, delete, expenses, completion) join it later.
 */
import * as Dialog from '@radix-ui/react-dialog';
import { FileText, Pencil, Tag, X } from 'lucide-react';
import { Badge } from '../components/ui';
import { deadlineBadge, osLabel, outlinedBadgeStyle, shownTypology, statusColor } from '../display';
import type { ServiceOrder } from '../types';

const NO_TYPOLOGY_COLOR = '#6B7280';
const PAUSED_COLOR = '#F97316';

export interface ServiceOrderDetailsProps {
  open: boolean;
  record: ServiceOrder | null;
  onClose(): void;
  onEdit(os: ServiceOrder): void;
}

export function ServiceOrderDetails({ open, record, onClose, onEdit }: ServiceOrderDetailsProps) {
  const typology = record ? shownTypology(record) : null;
  const deadline = record && record.status !== 'Vencida' ? deadlineBadge(record.deadlineStatus) : null;
  return (
    <Dialog.Root
      open={open && record !== null}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/70" />
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed top-1/2 left-1/2 z-50 flex max-h-[90vh] w-[95vw] max-w-4xl -translate-x-1/2 -translate-y-1/2 flex-col gap-4 rounded-lg border bg-card p-6 text-card-foreground shadow-lg"
        >
          {record && (
            <>
              <div className="flex items-start justify-between gap-4 pr-8">
                <div className="flex items-center gap-3">
                  <FileText className="size-6 text-primary" aria-hidden />
                  <div>
                    <Dialog.Title className="text-lg font-semibold">{osLabel(record)}</Dialog.Title>
                    {record.number && <p className="text-sm text-muted-foreground">Ref: {record.number}</p>}
                  </div>
                </div>
                <button
                  type="button"
                  aria-label="Editar"
                  className="inline-flex size-9 items-center justify-center rounded-md border hover:bg-accent"
                  onClick={() => onEdit(record)}
                >
                  <Pencil className="size-4" aria-hidden />
                </button>
              </div>
              <div className="flex flex-wrap gap-2">
                {typology && (
                  <Badge style={{ backgroundColor: typology.colorHex || NO_TYPOLOGY_COLOR, borderColor: 'transparent', color: '#FFFFFF' }}>
                    <Tag className="size-3" aria-hidden />
                    {typology.code}
                  </Badge>
                )}
                {record.status && <Badge style={{ borderColor: statusColor(record.status), color: statusColor(record.status) }}>{record.status}</Badge>}
                {deadline && <Badge style={outlinedBadgeStyle(deadline.color)}>{deadline.label}</Badge>}
                {record.deadlinePausedAt && <Badge style={{ borderColor: PAUSED_COLOR, color: PAUSED_COLOR }}>Prazo Pausado</Badge>}
              </div>
            </>
          )}
          <Dialog.Close className="absolute top-4 right-4 rounded-sm opacity-70 hover:opacity-100" aria-label="Fechar">
            <X className="size-4" aria-hidden />
          </Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
