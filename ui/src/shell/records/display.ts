/** Display rules that every view of a service order shares. */
import { config } from '../config';
import { calendarDate, formatOSDate, localToday, onlyDigits } from '../format';
import type { DecimalValue, ServiceOrder } from './serviceOrder';
import { deadlineStateInfo, STATUS_TABLE, UNKNOWN_STATUS_COLOR } from './statuses';
import { textOnTint } from '../theme/contrast';

const isPresent = (text: string | null | undefined): text is string => typeof text === 'string' && text !== '';

const pad = (n: number, width: number) => String(n).padStart(width, '0');

/** `identifierNumber`, or "OS-{id}" when it is empty. */
export function osLabel(os: Pick<ServiceOrder, 'id' | 'identifierNumber'>): string {
  return isPresent(os.identifierNumber) ? os.identifierNumber : `OS-${os.id}`;
}

export interface ShownTypology {
  code: string;
  /** "" when the typology has no colour. */
  colorHex: string;
}

/** The user's own version when present, else the typology; null when the order has neither. */
export function shownTypology(os: Pick<ServiceOrder, 'typology' | 'userTypology'>): ShownTypology | null {
  const t = os.userTypology ?? os.typology;
  if (!t) return null;
  return { code: t.code ?? '', colorHex: t.colorHex ?? '' };
}

export function statusColor(status: string | null | undefined): string {
  return STATUS_TABLE.find((s) => s.status === status)?.color ?? UNKNOWN_STATUS_COLOR;
}

/** A colour's hex form followed by a two-digit alpha: #3B82F6 at "15" is #3B82F615. */
export function withAlpha(hex: string, alpha: string): string {
  return `${hex}${alpha}`;
}

/**
 * Border in the colour, filled with it at alpha 0x15; the text in the colour's hue, lightened
 * where the colour itself would not read on the dark card (grey, violet, a dark typology colour).
 */
export function outlinedBadgeStyle(color: string): { borderColor: string; color: string; backgroundColor: string } {
  return { borderColor: color, color: textOnTint(color, 0x15 / 255), backgroundColor: withAlpha(color, '15') };
}

/**
 * A badge on a tinted card or row: the tint's text colour on a veil of the tint, white at 30 %
 * under dark text, black at 25 % under white text (a white veil would wash white text out).
 */
export function tintedBadgeStyle(tint: { text: string }): { borderColor: string; color: string; backgroundColor: string } {
  const lightText = tint.text.toUpperCase() === '#FFFFFF';
  return {
    color: tint.text,
    borderColor: tint.text,
    backgroundColor: lightText ? 'rgba(0, 0, 0, 0.25)' : 'rgba(255, 255, 255, 0.3)',
  };
}

/** Shown only for "warning", "danger" and "expired". */
export function deadlineBadge(state: string | null | undefined): { label: string; color: string } | null {
  const info = deadlineStateInfo(state);
  return info && info.state !== 'ok' ? { label: info.label, color: info.color } : null;
}

/** The tint of a card or table row; none for "ok" and a missing state. */
export function deadlineTint(state: string | null | undefined): { background: string; text: string } | null {
  return deadlineStateInfo(state)?.tint ?? null;
}

/** The record's coordinates, else its address's; a location only when both are present. */
export function osLocation(os: Pick<ServiceOrder, 'latitude' | 'longitude' | 'customerAddress'>): {
  latitude: string;
  longitude: string;
} | null {
  const text = (v: DecimalValue | null | undefined) => (v === null || v === undefined ? '' : String(v).trim());
  let latitude = text(os.latitude);
  let longitude = text(os.longitude);
  if (latitude === '' || longitude === '') {
    latitude = text(os.customerAddress?.latitude);
    longitude = text(os.customerAddress?.longitude);
  }
  return latitude !== '' && longitude !== '' ? { latitude, longitude } : null;
}

/** WhatsApp's click-to-chat link for a phone: "/55" and the phone's digits, optionally with a message. */
export function whatsappLink(phone: string, text?: string, baseUrl: string = config.whatsappBaseUrl): string {
  const link = `${baseUrl}/55${onlyDigits(phone)}`;
  return text === undefined ? link : `${link}?${new URLSearchParams({ text }).toString()}`;
}

/** The phone a board card offers: the contact's WhatsApp, else the contact's phone, else the customer's. */
export function cardPhone(os: Pick<ServiceOrder, 'contact' | 'customerPhone'>): string | null {
  const candidates = [os.contact?.whatsapp, os.contact?.phone, os.customerPhone];
  return candidates.find(isPresent) ?? null;
}

/**
 * The card's deadline line: "Venceu: " when the deadline's calendar date is before today's local
 * date, otherwise "Venc: " ("-" when there is none). The card uses the plain `deadline`.
 */
export function cardDeadlineText(deadline: string | null | undefined, now: Date = new Date()): string {
  const d = calendarDate(deadline);
  if (!d) return `Venc: ${formatOSDate(deadline)}`;
  const key = `${pad(d.year, 4)}-${pad(d.month, 2)}-${pad(d.day, 2)}`;
  return `${key < localToday(now) ? 'Venceu: ' : 'Venc: '}${formatOSDate(deadline)}`;
}
