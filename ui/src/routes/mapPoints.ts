/** What the route map draws: its points with their labels and colours, and its lines. */
import { osLocation } from '../shell/records';
import { pointOf, type GeoPoint } from './arrival';
import type { Route } from './types';

export interface MapPoint extends GeoPoint {
  label: string;
  color: string;
  /** A stop's point (the start has none). */
  stop?: true;
}

export const MARKER_BLUE = '#3B82F6';
export const MARKER_GREEN = '#22C55E';
export const MARKER_ORANGE = '#F97316';

/** First blue, last green, the others orange; a single point is blue. */
export function markerColor(index: number, count: number): string {
  if (index === 0) return MARKER_BLUE;
  if (index === count - 1) return MARKER_GREEN;
  return MARKER_ORANGE;
}

/** Stops the map can place: "Ver Trajeto" is offered from the first one, in any status. */
export function placedStopCount(route: Route): number {
  return routeMapPoints(route).filter((p) => p.stop).length;
}

export function routeMapPoints(route: Route): MapPoint[] {
  const raw: (GeoPoint & { label: string; stop?: true })[] = [];
  const start = pointOf(route.startAddress?.latitude, route.startAddress?.longitude);
  if (start) raw.push({ ...start, label: 'Partida' });
  let position = 0;
  for (const stop of route.routeServiceOrders ?? []) {
    // The stop's own copy first; a server that only nests the order still places it.
    const os = stop.serviceOrder;
    const place = os ? osLocation(os) : null;
    const point = pointOf(stop.latitude, stop.longitude) ?? pointOf(place?.latitude, place?.longitude);
    if (!point) continue;
    position += 1;
    const customer = stop.customer || os?.customer || stop.identifierNumber || os?.identifierNumber || '';
    raw.push({ ...point, label: `${stop.sequence || position}. ${customer}`, stop: true });
  }
  return raw.map((p, i) => ({ ...p, color: markerColor(i, raw.length) }));
}

export interface MapLine {
  positions: [number, number][];
  color: string;
  weight: number;
  opacity: number;
  dashArray?: string;
}

/** The road path (solid green) under a dashed line through the points, or the dashed line alone. */
export function routeMapLines(route: Route, points: readonly MapPoint[]): MapLine[] {
  const through = points.map((p) => [p.latitude, p.longitude] as [number, number]);
  const road = route.routeGeometry?.coordinates;
  if (Array.isArray(road) && road.length > 0) {
    return [
      { positions: road.map(([lon, lat]) => [lat, lon] as [number, number]), color: '#22C55E', weight: 5, opacity: 0.9 },
      { positions: through, color: '#3B82F6', weight: 3, opacity: 0.5, dashArray: '10, 10' },
    ];
  }
  if (points.length >= 2) return [{ positions: through, color: '#3B82F6', weight: 4, opacity: 0.8, dashArray: '10, 10' }];
  return [];
}
