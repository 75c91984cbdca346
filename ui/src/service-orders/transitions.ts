/** Which status moves the status board allows. */
import { OS_STATUSES, type OSStatus } from '../shell/records';

export type TransitionVerdict = { allowed: true } | { allowed: false; message: string };

interface Restriction {
  from: string;
  /** The only targets allowed; every other status is refused. */
  onlyTo: readonly string[];
  message: string;
}

// Tried in order; a status without a restriction may move anywhere.
const RESTRICTIONS: readonly Restriction[] = [
  { from: 'Cancelada', onlyTo: [], message: 'Uma OS cancelada não pode ser movida para outro status' },
  {
    from: 'Vencida',
    onlyTo: ['Concluída', 'Assinatura Pendente'],
    message: 'Uma OS vencida só pode ser movida para Concluída ou Assinatura Pendente',
  },
  {
    from: 'Assinatura Pendente',
    onlyTo: ['Concluída', 'Vencida'],
    message: 'Uma OS em assinatura pendente só pode ser movida para Concluída ou Vencida',
  },
];

/** The transition rule for a move from `current` to `target`. */
export function checkTransition(current: string | null | undefined, target: string): TransitionVerdict {
  const restriction = RESTRICTIONS.find((r) => r.from === current);
  if (restriction && !restriction.onlyTo.includes(target)) return { allowed: false, message: restriction.message };
  return { allowed: true };
}

/** The columns marked while a card of this status is dragged: the rule tried against all seven statuses. */
export function allowedColumns(current: string | null | undefined): OSStatus[] {
  return OS_STATUSES.filter((target) => checkTransition(current, target).allowed);
}
