import { useMemo, useState } from 'react';
import type { ServiceOrder } from '../../shell/records';
import { toast } from '../../shell/toasts';
import type { LocationRequest } from '../details/detailsRules';
import { usePauseDeadline, useResumeDeadline } from '../hooks';

/** What a row's buttons and menu can do. */
export interface RowActions {
  locate(request: LocationRequest): void;
  openDetails(os: ServiceOrder): void;
  edit(os: ServiceOrder): void;
  toggleDeadline(os: ServiceOrder): void;
  askDelete(os: ServiceOrder): void;
  pendingDeadline: { id: number; resuming: boolean } | null;
}

export interface RowActionsState {
  actions: RowActions;
  /** The place the location dialog shows, if open. */
  location: LocationRequest | null;
  closeLocation(): void;
  /** The order waiting for the delete confirmation, if any. */
  deleting: ServiceOrder | null;
  /** Closes the confirmation; answers the order it was asking about. */
  endDeleting(): ServiceOrder | null;
}

/**
 * The row actions and the dialogs they open: the location, the delete confirmation, and a
 * deadline pause or resume in flight (its row's menu item says so and is disabled meanwhile).
 */
export function useRowActions(
  onOpenDetails: (os: ServiceOrder) => void,
  onEdit: (os: ServiceOrder) => void,
  onChangeStatus: (id: number, status: string) => unknown,
): RowActionsState {
  const [location, setLocation] = useState<LocationRequest | null>(null);
  const [deleting, setDeleting] = useState<ServiceOrder | null>(null);
  const [pendingDeadline, setPendingDeadline] = useState<{ id: number; resuming: boolean } | null>(null);
  const pauseDeadline = usePauseDeadline().mutateAsync;
  const resumeDeadline = useResumeDeadline().mutateAsync;

  // The columns are built from these actions: they stay the same object while nothing they use
  // changes, so the rows' cells (and an open row menu) are not mounted again on every render.
  const actions = useMemo<RowActions>(() => {
    const toggleDeadline = async (os: ServiceOrder) => {
      const resuming = Boolean(os.deadlinePausedAt);
      setPendingDeadline({ id: os.id, resuming });
      try {
        await (resuming ? resumeDeadline : pauseDeadline)(os.id);
      } catch {
        toast.error(resuming ? 'Erro ao retomar prazo' : 'Erro ao pausar prazo');
        return;
      } finally {
        setPendingDeadline(null);
      }
      toast.success(resuming ? 'Prazo retomado com sucesso' : 'Prazo pausado com sucesso');
      // The page's status change, with the status the row already has.
      if (os.status) onChangeStatus(os.id, os.status);
    };
    return {
      locate: setLocation,
      openDetails: onOpenDetails,
      edit: onEdit,
      toggleDeadline: (os) => void toggleDeadline(os),
      askDelete: setDeleting,
      pendingDeadline,
    };
  }, [onOpenDetails, onEdit, onChangeStatus, pendingDeadline, pauseDeadline, resumeDeadline]);

  return {
    actions,
    location,
    closeLocation: () => setLocation(null),
    deleting,
    endDeleting: () => {
      setDeleting(null);
      return deleting;
    },
  };
}
