/**
 * Reading route answers: the server may send a stop's fields under older names and the list
 * wrapped once or twice; the screens see one shape.
 */
import type { Route, RouteStop } from './types';

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The value's own `data` member when it has one, else the value. */
export function unwrap(value: unknown): unknown {
  return isRecord(value) && 'data' in value ? value.data : value;
}

/** The first truthy of the named fields (so a zero or empty value falls through to the next). */
function firstTruthy(record: Loose, ...names: string[]): unknown {
  for (const name of names) if (record[name]) return record[name];
  return record[names[names.length - 1]!];
}

export function normalizeStop(raw: unknown): RouteStop {
  const stop: Loose = isRecord(raw) ? raw : {};
  const out: Loose = { ...stop };
  out.serviceOrderId = firstTruthy(stop, 'serviceOrderId', 'id', 'service_order_id');
  out.sequence = firstTruthy(stop, 'sequence', 'ordem');
  out.confirmed = Boolean(stop.confirmed || stop.confirmada);
  out.plannedVisitTime = firstTruthy(stop, 'plannedVisitTime', 'horario_previsto');
  out.plannedVisitDate = firstTruthy(stop, 'plannedVisitDate', 'data_prevista');
  for (const alternate of ['ordem', 'confirmada', 'horario_previsto', 'data_prevista', 'service_order_id']) delete out[alternate];
  return out as RouteStop;
}

function stopsOf(value: unknown): RouteStop[] {
  return Array.isArray(value) ? value.map(normalizeStop) : [];
}

/** A route of a list answer: its date under `routeDate`, its stops under `routeServiceOrders`. */
export function normalizeListRoute(raw: unknown): Route {
  const route: Loose = isRecord(raw) ? raw : {};
  const stops = route.routeServiceOrders ?? route.serviceOrders;
  return { ...route, routeDate: route.routeDate || route.startDate, routeServiceOrders: stopsOf(stops) } as Route;
}

/** The single-route answer, whose stops come as `serviceOrders`. */
export function normalizeRoute(raw: unknown): Route {
  const route: Loose = isRecord(raw) ? raw : {};
  return { ...route, routeDate: route.routeDate || route.startDate, routeServiceOrders: stopsOf(route.serviceOrders) } as Route;
}

/** The list answer: a list, or one wrapped in `data`, or in `data.data`; anything else is empty. */
export function normalizeRouteList(value: unknown): Route[] {
  const once = unwrap(value);
  const twice = unwrap(once);
  const list = Array.isArray(twice) ? twice : Array.isArray(once) ? once : [];
  return list.map(normalizeListRoute);
}
