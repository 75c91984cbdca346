/** Display rules of the route screens: dates, times, counts, distances, groups and stop fields. */
import { isActiveRouteStatus } from './statuses';
import type { PickerOrder, Route, RouteStop } from './types';

/** A time cut to hours and minutes (the text up to its second colon); missing is empty. */
export function cutTime(text: string | null | undefined): string {
  if (!text) return '';
  const parts = text.split(':');
  return parts.length > 2 ? `${parts[0]}:${parts[1]}` : text;
}

/** Number of stops of a list route: `osCount`, else its stops, else 0. */
export function routeStopCount(route: Route): number {
  if (typeof route.osCount === 'number') return route.osCount;
  return route.routeServiceOrders?.length ?? 0;
}

export function osCountLabel(n: number): string {
  return n === 1 ? '1 OS na rota' : `${n} OSs na rota`;
}

/** "12.3 km" (a decimal point, never a comma); null when no distance is set. */
export function formatKm(value: number | string | null | undefined): string | null {
  if (value === null || value === undefined || value === '') return null;
  const n = Number(value);
  if (!Number.isFinite(n)) return null;
  return `${n.toFixed(1)} km`;
}

export interface RouteGroups {
  waiting: Route[];
  confirmed: Route[];
  others: Route[];
}

export function groupRoutes(routes: readonly Route[]): RouteGroups {
  const groups: RouteGroups = { waiting: [], confirmed: [], others: [] };
  for (const route of routes) {
    if (route.status === 'Planejada' || route.status === 'Rascunho') groups.waiting.push(route);
    else if (route.status === 'Confirmada') groups.confirmed.push(route);
    else groups.others.push(route);
  }
  return groups;
}

/** A stop's field: from its service order when truthy there, else from the stop itself. */
export function stopField(stop: RouteStop, name: string): string | undefined {
  const nested = stop.serviceOrder?.[name];
  if (nested) return String(nested);
  const own = stop[name];
  return own ? String(own) : undefined;
}

export function stopHeading(stop: RouteStop): string {
  return stopField(stop, 'identifierNumber') ?? stopField(stop, 'number') ?? `#${stop.serviceOrderId ?? ''}`;
}

export function stopCustomer(stop: RouteStop): string | undefined {
  return stopField(stop, 'customer') ?? stopField(stop, 'customerName');
}

export function stopPhone(stop: RouteStop): string | undefined {
  return stopField(stop, 'contactPhone') ?? stopField(stop, 'customerPhone');
}

export interface AddressParts {
  addressLine1?: string | null;
  number?: string | null;
  neighborhood?: string | null;
}

/** The row's address line: the non-empty street, number and neighbourhood joined by ", ". */
export function stopAddressLine(stop: RouteStop, cached: AddressParts | undefined): string {
  const source = stop.serviceOrder?.customerAddress ?? cached;
  const parts = [source?.addressLine1, source?.number, source?.neighborhood].filter((p): p is string => !!p);
  return parts.length > 0 ? parts.join(', ') : 'Endereço não disponível';
}

/** The full list of service-order ids with the stop at `index` moved one place up or down. */
export function movedIds(stops: readonly RouteStop[], index: number, direction: -1 | 1): number[] | null {
  const target = index + direction;
  if (index < 0 || index >= stops.length || target < 0 || target >= stops.length) return null;
  const ids = stops.map((s) => Number(s.serviceOrderId));
  const [moved] = ids.splice(index, 1);
  ids.splice(target, 0, moved!);
  return ids;
}

const hasText = (v: unknown) => v !== null && v !== undefined && String(v).trim() !== '';

export function orderHasCoordinates(order: PickerOrder): boolean {
  return [order.latitude, order.longitude, order.customerAddress?.latitude, order.customerAddress?.longitude].some(hasText);
}

export interface PickerInput {
  orders: readonly PickerOrder[];
  routes: readonly Route[];
  search: string;
  selectedIds: readonly number[];
  currentRouteId?: number | null;
}

/**
 * The orders the picker offers, in list order, and how many it hides only for lack of
 * coordinates (so the user learns why an order is missing).
 */
/** "Localizando {done} de {total} OS…" while the server locates orders; null when it is not. */
export function locatingText(progress: { pending: number; done: number; total: number } | undefined): string | null {
  if (!progress || progress.pending <= 0) return null;
  const total = Math.max(progress.total, progress.done + progress.pending);
  return `Localizando ${progress.done} de ${total} OS…`;
}

export function pickerCandidates({ orders, routes, search, selectedIds, currentRouteId }: PickerInput): {
  candidates: PickerOrder[];
  withoutCoordinates: number;
  /** The orders left out only for lack of coordinates, so the picker can list them. */
  hidden: PickerOrder[];
} {
  const needle = search.trim().toLowerCase();
  const activeRouteIds = new Set(routes.filter((r) => isActiveRouteStatus(r.status)).map((r) => r.id));
  const candidates: PickerOrder[] = [];
  const hidden: PickerOrder[] = [];
  for (const order of orders) {
    const matches =
      needle === '' || [order.customer, order.number, order.identifierNumber].some((t) => !!t && String(t).toLowerCase().includes(needle));
    const eligible =
      matches &&
      order.status !== 'Cancelada' &&
      !(currentRouteId && order.routeId === currentRouteId) &&
      !selectedIds.includes(order.id) &&
      !(order.routeId && activeRouteIds.has(order.routeId));
    if (!eligible) continue;
    if (orderHasCoordinates(order)) candidates.push(order);
    else hidden.push(order);
  }
  return { candidates, withoutCoordinates: hidden.length, hidden };
}
