/** Route statuses in tab order with their colours; the status text is also its label. */
export const ROUTE_STATUSES = [
  { status: 'Planejada', color: '#F59E0B' },
  { status: 'Confirmada', color: '#3B82F6' },
  { status: 'Em Andamento', color: '#8B5CF6' },
  { status: 'Concluída', color: '#10B981' },
  { status: 'Executada', color: '#059669' },
  { status: 'Cancelada', color: '#6B7280' },
  { status: 'Rascunho', color: '#6B7280' },
] as const;

export const UNKNOWN_STATUS_COLOR = '#6B7280';

export function routeStatusColor(status: string | null | undefined): string {
  return ROUTE_STATUSES.find((s) => s.status === status)?.color ?? UNKNOWN_STATUS_COLOR;
}

/** A finished route takes no change. */
export function isFinishedRoute(status: string | null | undefined): boolean {
  return status === 'Concluída' || status === 'Executada';
}

/** Routes in these statuses no longer hold their orders for the picker. */
export function isActiveRouteStatus(status: string | null | undefined): boolean {
  return status !== 'Concluída' && status !== 'Cancelada';
}

/**
 * The visit message is offered while customers are still being asked: in a draft and once the
 * draft is confirmed but not every customer has agreed ("Planejada").
 */
export function messageOffered(status: string | null | undefined): boolean {
  return status === 'Rascunho' || status === 'Planejada';
}
