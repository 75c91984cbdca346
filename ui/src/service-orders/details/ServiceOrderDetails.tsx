/**
 * The details view of one service order: header with its actions, badges, four tabs, and the
 * secondary dialogs (delete confirmation, location, expenses). It shows the record the page
 * selected, replaced by the fresh one as soon as the cache has it, so its own pause, resume and
 * completion show at once.
 */
import * as Dialog from '@radix-ui/react-dialog';
import * as Tooltip from '@radix-ui/react-tooltip';
import { ConfirmDialog, DialogCloseButton } from '../../shell/controls';
import { NoOSExpenses, type OSExpensesParts, type OSExpensesSlot, type ServiceOrder } from '../../shell/records';
import { DetailsBadges } from './DetailsBadges';
import { DetailsHeader } from './DetailsHeader';
import { DetailsTabs } from './DetailsTabs';
import { LocationDialog } from './LocationDialog';
import { useDetailsActions } from './useDetailsActions';
import { useDetailsDialog } from './useDetailsDialog';

export interface ServiceOrderDetailsProps {
  open: boolean;
  record: ServiceOrder | null;
  onClose(): void;
  onEdit(os: ServiceOrder): void;
  /** Runs after the user confirmed; the view has closed by then. */
  onDelete(os: ServiceOrder): void;
  /** After a successful pause, resume or completion. */
  onStatusChanged?(): void;
  /** The order's expense parts; none when not given. */
  expenses?: OSExpensesSlot | undefined;
}

/** The text of the delete confirmation, shared with the table view. */
export function deleteConfirmationText(os: Pick<ServiceOrder, 'identifierNumber'> | null): string {
  return `A ação de exclusão não tem volta e vai remover completamente o registro ${os?.identifierNumber ?? ''} da base de dados, perdendo todos os dados associados.`;
}

export function ServiceOrderDetails({ expenses: Expenses = NoOSExpenses, ...props }: ServiceOrderDetailsProps) {
  return (
    <Expenses osId={props.record ? props.record.id : null} open={props.open}>
      {(expenses) => <DetailsDialog {...props} expenses={expenses} />}
    </Expenses>
  );
}

function DetailsDialog({
  open,
  record,
  onClose,
  onEdit,
  onDelete,
  onStatusChanged,
  expenses,
}: Omit<ServiceOrderDetailsProps, 'expenses'> & { expenses: OSExpensesParts }) {
  const { os, tab, setTab, confirmDelete, setConfirmDelete, location, setLocation } = useDetailsDialog(open, record);
  const actions = useDetailsActions(onStatusChanged);

  return (
    <>
      <Dialog.Root
        open={open && os !== null}
        onOpenChange={(next) => {
          if (!next) onClose();
        }}
      >
        <Dialog.Portal>
          <Dialog.Overlay className="fixed inset-0 z-50 bg-black/70" />
          <Dialog.Content
            aria-describedby={undefined}
            className="fixed top-1/2 left-1/2 z-50 flex max-h-[90vh] w-[95vw] max-w-5xl -translate-x-1/2 -translate-y-1/2 flex-col gap-4 rounded-lg border bg-card p-6 text-card-foreground shadow-lg"
          >
            {os && (
              <Tooltip.Provider delayDuration={300}>
                <DetailsHeader
                  os={os}
                  actions={actions}
                  onEdit={onEdit}
                  onAskDelete={() => setConfirmDelete(true)}
                  onAddExpense={expenses.openNew}
                />
                <DetailsBadges os={os} />
                <DetailsTabs os={os} tab={tab} onTabChange={setTab} onLocate={setLocation} expenses={expenses.section} />
              </Tooltip.Provider>
            )}
            <DialogCloseButton />
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>

      <ConfirmDialog
        open={confirmDelete && os !== null}
        onOpenChange={setConfirmDelete}
        title="Excluir OS"
        description={deleteConfirmationText(os)}
        cancelText="Manter"
        confirmText="Excluir"
        destructive
        onConfirm={() => {
          setConfirmDelete(false);
          onClose();
          if (os) onDelete(os);
        }}
      />
      <LocationDialog request={location} onClose={() => setLocation(null)} />
    </>
  );
}
