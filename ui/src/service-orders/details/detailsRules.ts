/**
 * What the details view and the location dialog write: the month, the address lines, the
 * deadline lines, the inspection line, and the three map links.
 */
import { config } from '../../shell/config';
import { formatOSDate, MONTH_NAMES } from '../../shell/format';
import type { AddressRecord, DecimalValue, ServiceOrder } from '../../shell/records';

const has = (text: string | null | undefined): text is string => typeof text === 'string' && text !== '';
const orNothing = (text: string | null | undefined) => text ?? '';

/** "2024-03" reads "Março/2024"; "-" when empty or not a month. */
export function referenceMonthName(month: string | null | undefined): string {
  const m = /^(\d{4})-(\d{2})$/.exec(month ?? '');
  const name = m ? MONTH_NAMES[Number(m[2]) - 1] : undefined;
  return m && name ? `${name}/${m[1]}` : '-';
}

/** The first line of the customer's address box: street, ", {number}", ", {complement}". */
export function addressFirstLine(a: AddressRecord): string {
  let line = orNothing(a.addressLine1);
  if (has(a.number)) line += `, ${a.number}`;
  if (has(a.addressLine2)) line += `, ${a.addressLine2}`;
  return line;
}

/** The other lines of the address box: neighbourhood, CEP, and city with " - {state}". */
export function addressDetailLines(a: AddressRecord): string[] {
  const dash = (text: string | null | undefined) => (has(text) ? text : '-');
  return [`Bairro: ${dash(a.neighborhood)}`, `CEP: ${dash(a.zipCode)}`, `Cidade: ${dash(a.city)}${has(a.state) ? ` - ${a.state}` : ''}`];
}

/** The address line the details view gives the location dialog. */
export function detailsLocationAddress(a: AddressRecord): string {
  let line = addressFirstLine(a);
  line += ', ';
  if (has(a.neighborhood)) line += `${a.neighborhood}, `;
  return `${line}${orNothing(a.city)} - ${orNothing(a.state)}`;
}

/** The address line the table view's "Local" button gives the location dialog. */
export function tableLocationAddress(a: AddressRecord): string {
  let line = orNothing(a.addressLine1);
  if (has(a.addressLine2)) line += `, ${a.addressLine2}`;
  return `${line}, ${orNothing(a.city)} ${orNothing(a.state)}`;
}

/** The input of the location dialog. */
export interface LocationRequest {
  latitude?: DecimalValue | null;
  longitude?: DecimalValue | null;
  address?: string;
}

/** Both coordinates read as numbers, or null when either is missing or unreadable. */
export function locationPoint(request: Pick<LocationRequest, 'latitude' | 'longitude'>): { lat: number; lng: number } | null {
  const read = (v: DecimalValue | null | undefined) => {
    if (v === null || v === undefined || String(v).trim() === '') return null;
    const n = Number(v);
    return Number.isFinite(n) ? n : null;
  };
  const lat = read(request.latitude);
  const lng = read(request.longitude);
  return lat === null || lng === null ? null : { lat, lng };
}

/** A coordinate with seven decimals. */
export const coordinateText = (n: number) => n.toFixed(7);

/** The two coordinates with seven decimals, separated by ", ". */
export function coordinatesLine(point: { lat: number; lng: number }): string {
  return `${coordinateText(point.lat)}, ${coordinateText(point.lng)}`;
}

export interface MapHosts {
  googleMapsBaseUrl: string;
  appleMapsBaseUrl: string;
  openStreetMapBaseUrl: string;
}

// Sums such as -46.6333 - 0.005 pick up binary noise (…0000001); seven decimals are about 1 cm.
const clean = (n: number) => String(Number(n.toFixed(7)));

/** The map-search link, the Apple Maps link and the embedded map of a point. */
export function locationLinks(point: { lat: number; lng: number }, hosts: MapHosts = config) {
  const { lat, lng } = point;
  const bbox = [clean(lng - 0.005), clean(lat - 0.005), clean(lng + 0.005), clean(lat + 0.005)].join('%2C');
  return {
    googleMaps: `${hosts.googleMapsBaseUrl}/maps?q=${lat},${lng}`,
    appleMaps: `${hosts.appleMapsBaseUrl}/?ll=${lat},${lng}`,
    embed: `${hosts.openStreetMapBaseUrl}/export/embed.html?bbox=${bbox}&layer=mapnik&marker=${lat}%2C${lng}`,
  };
}

/** The "Prazo" row: the date shown, "Prazo original: …" when it moved, "Pausado em …" while paused. */
export function deadlineLines(os: Pick<ServiceOrder, 'deadline' | 'effectiveDeadline' | 'deadlinePausedAt'>): {
  shown: string;
  original: string | null;
  pausedAt: string | null;
} {
  const effective = has(os.effectiveDeadline) ? os.effectiveDeadline : null;
  const moved = effective !== null && formatOSDate(effective) !== formatOSDate(os.deadline);
  return {
    shown: formatOSDate(effective ?? os.deadline),
    original: moved ? `Prazo original: ${formatOSDate(os.deadline)}` : null,
    pausedAt: has(os.deadlinePausedAt) ? `Pausado em ${formatOSDate(os.deadlinePausedAt)}` : null,
  };
}

/** "Data da Vistoria": the date, " às {time}" when there is a time; "-" without a date. */
export function inspectionLine(os: Pick<ServiceOrder, 'inspectionDate' | 'inspectionTime'>): string {
  if (!has(os.inspectionDate)) return '-';
  return `${formatOSDate(os.inspectionDate)}${has(os.inspectionTime) ? ` às ${os.inspectionTime}` : ''}`;
}
