/** The dashboard's deadline alerts: their labels and colours, how many show, and how their cells read. */
import { formatBRL } from '../shell/format';
import type { ServiceOrder } from '../shell/records';

/** An entry of "/dashboard/warnings": a service order. */
export type AlertEntry = ServiceOrder;

export interface AlertLook {
  label: string;
  color: string;
}

// The dashboard's own wording and colours, not those of the deadline badges elsewhere.
const LOOKS: Record<string, AlertLook> = {
  warning: { label: 'Atenção', color: 'rgb(234 179 8)' },
  danger: { label: 'Urgente', color: 'rgb(249 115 22)' },
  expired: { label: 'Vencida', color: 'rgb(239 68 68)' },
};
const OK_LOOK: AlertLook = { label: 'Ok', color: 'rgb(34 197 94)' };

export function alertLook(deadlineStatus: string | null | undefined): AlertLook {
  return (deadlineStatus && Object.hasOwn(LOOKS, deadlineStatus) ? LOOKS[deadlineStatus] : undefined) ?? OK_LOOK;
}

export const MAX_ALERTS_SHOWN = 10;

/** The deadline the entry's state follows: the one pushed by pauses when the server gives it. */
export function alertDeadline(entry: AlertEntry): string | null {
  return entry.effectiveDeadline || entry.deadline || null;
}

/**
 * The entries the table shows: the first ten, in the order the server gives them (deadline order,
 * most urgent first); the server is the one place that orders them.
 */
export function alertsToShow(entries: readonly AlertEntry[]): AlertEntry[] {
  return entries.slice(0, MAX_ALERTS_SHOWN);
}

/** "-" for an absent or empty amount and for the number 0; the text "0.00" is an amount. */
export function alertMoney(value: string | number | null | undefined): string {
  if (value === null || value === undefined || value === '' || value === 0) return '-';
  return formatBRL(value);
}

/** An address field, or "-". */
export const orDash = (value: string | null | undefined) => (value ? value : '-');
