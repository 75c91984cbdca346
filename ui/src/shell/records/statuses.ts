import { OS_STATUSES, type DeadlineStatus, type OSStatus } from './serviceOrder';

export interface StatusInfo {
  status: OSStatus;
  /** The title of its column on the status board. */
  columnTitle: string;
  color: string;
}

/** In board order. */
export const STATUS_TABLE: readonly StatusInfo[] = Object.freeze([
  { status: 'Recebida', columnTitle: 'Recebidas', color: '#3B82F6' },
  { status: 'Em Andamento', columnTitle: 'Em Andamento', color: '#F59E0B' },
  { status: 'Pausada', columnTitle: 'Pausadas', color: '#6B7280' },
  { status: 'Vencida', columnTitle: 'Vencidas', color: '#DC2626' },
  { status: 'Assinatura Pendente', columnTitle: 'Assinatura Pendente', color: '#8B5CF6' },
  { status: 'Concluída', columnTitle: 'Concluídas', color: '#10B981' },
  { status: 'Cancelada', columnTitle: 'Canceladas', color: '#EF4444' },
]);

/** Colour of a status outside the table. */
export const UNKNOWN_STATUS_COLOR = '#6B7280';

/** The order of the status filter on the service-orders page (not board order). */
export const FILTER_STATUS_ORDER: readonly OSStatus[] = Object.freeze([
  'Recebida',
  'Em Andamento',
  'Pausada',
  'Assinatura Pendente',
  'Vencida',
  'Concluída',
  'Cancelada',
]);

export function isKnownStatus(status: unknown): status is OSStatus {
  return typeof status === 'string' && (OS_STATUSES as readonly string[]).includes(status);
}

/** A closed service order cannot be edited, nor its deadline paused, resumed or completed again. */
export function isClosedStatus(status: string | null | undefined): boolean {
  return status === 'Concluída' || status === 'Cancelada';
}

export interface DeadlineStateInfo {
  state: DeadlineStatus;
  label: string;
  color: string;
  /** Card and row tint; none for "ok". */
  tint: { background: string; text: string } | null;
}

export const DEADLINE_TABLE: Readonly<Record<DeadlineStatus, DeadlineStateInfo>> = Object.freeze({
  ok: { state: 'ok', label: 'No prazo', color: '#22C55E', tint: null },
  warning: { state: 'warning', label: 'Atenção', color: '#EAB308', tint: { background: '#FEF08A', text: '#713F12' } },
  danger: { state: 'danger', label: 'Urgente', color: '#EF4444', tint: { background: '#FCA5A5', text: '#7F1D1D' } },
  // White reads on the state's own red (4.8:1), not on the lighter #EF4444 (3.8:1).
  expired: { state: 'expired', label: 'Vencida', color: '#DC2626', tint: { background: '#DC2626', text: '#FFFFFF' } },
});

export function deadlineStateInfo(state: string | null | undefined): DeadlineStateInfo | null {
  return typeof state === 'string' && Object.prototype.hasOwnProperty.call(DEADLINE_TABLE, state)
    ? DEADLINE_TABLE[state as DeadlineStatus]
    : null;
}
