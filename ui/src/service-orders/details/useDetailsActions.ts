import { toast } from '../../shell/toasts';
import type { ServiceOrder } from '../../shell/records';
import { usePauseDeadline, useResumeDeadline, useUpdateOSStatus } from '../hooks';

export interface DetailsActions {
  deadlinePending: boolean;
  completing: boolean;
  toggleDeadline(os: ServiceOrder): void;
  complete(os: ServiceOrder): void;
}

/**
 * The header's actions that change the order: pause or resume its deadline and complete it, each
 * with its toast, and the caller told after a success.
 */
export function useDetailsActions(onStatusChanged: (() => void) | undefined): DetailsActions {
  const pause = usePauseDeadline();
  const resume = useResumeDeadline();
  const changeStatus = useUpdateOSStatus();

  const run = async (call: Promise<unknown>, success: string, failure: string) => {
    try {
      await call;
    } catch {
      toast.error(failure);
      return;
    }
    toast.success(success);
    onStatusChanged?.();
  };

  return {
    deadlinePending: pause.isPending || resume.isPending,
    completing: changeStatus.isPending,
    toggleDeadline(os: ServiceOrder) {
      void (os.deadlinePausedAt
        ? run(resume.mutateAsync(os.id), 'Prazo retomado com sucesso', 'Erro ao retomar prazo')
        : run(pause.mutateAsync(os.id), 'Prazo pausado com sucesso', 'Erro ao pausar prazo'));
    },
    complete(os: ServiceOrder) {
      void run(changeStatus.mutateAsync({ id: os.id, status: 'Concluída' }), 'OS concluída com sucesso', 'Erro ao concluir OS');
    },
  };
}
