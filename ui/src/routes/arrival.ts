/**
 * Arrival estimates for the stops of a route: driving times from the routing service's matrix,
 * or from straight-line distances at 50 km/h when the matrix cannot be had.
 */

export interface GeoPoint {
  latitude: number;
  longitude: number;
}

export interface Matrix {
  durations: number[][];
  distances: number[][];
}

export interface MatrixClient {
  baseUrl: string;
  apiKey: string;
  fetch: typeof fetch;
}

export const DEFAULT_VISIT_MINUTES = 30;
export const FALLBACK_SPEED_KMH = 50;
export const EARTH_RADIUS_KM = 6371;
export const DEFAULT_START_TIME = '08:00';

/** One request for the whole table; fewer than two points need none. */
export async function calculateMatrix(points: readonly GeoPoint[], client: MatrixClient): Promise<Matrix> {
  if (points.length < 2) return { durations: [[0]], distances: [[0]] };
  const response = await client.fetch(`${client.baseUrl.replace(/\/+$/, '')}/v2/matrix/driving-car`, {
    method: 'POST',
    // The key is the whole header value, with no scheme in front (also when empty).
    headers: { Authorization: client.apiKey, 'Content-Type': 'application/json' },
    body: JSON.stringify({ locations: points.map((p) => [p.longitude, p.latitude]), metrics: ['distance', 'duration'] }),
  });
  if (!response.ok) throw new Error(`ORS API error: ${response.status}`);
  const body = (await response.json()) as { distances?: unknown; durations?: unknown } | null;
  const table = (v: unknown) => (Array.isArray(v) ? (v as number[][]) : []);
  return { distances: table(body?.distances), durations: table(body?.durations) };
}

export function haversineKm(a: GeoPoint, b: GeoPoint): number {
  const rad = (d: number) => (d * Math.PI) / 180;
  const dLat = rad(b.latitude - a.latitude);
  const dLon = rad(b.longitude - a.longitude);
  const h = Math.sin(dLat / 2) ** 2 + Math.cos(rad(a.latitude)) * Math.cos(rad(b.latitude)) * Math.sin(dLon / 2) ** 2;
  return 2 * EARTH_RADIUS_KM * Math.asin(Math.min(1, Math.sqrt(h)));
}

/** Nearest whole number, halves up (also for values below zero, which never occur here). */
const roundHalfUp = (x: number) => Math.floor(x + 0.5);

/** Minutes since midnight of an "HH:MM" or "HH:MM:SS" text; the seconds are ignored. */
export function clockMinutes(text: string | null | undefined): number {
  const m = /^\s*(\d{1,2}):(\d{1,2})/.exec(text ?? '');
  const parsed = m ? Number(m[1]) * 60 + Number(m[2]) : NaN;
  if (Number.isFinite(parsed)) return parsed;
  return clockMinutes(DEFAULT_START_TIME);
}

/** A clock value as HH:MM, wrapping past midnight. */
export function clockText(minutes: number): string {
  const whole = Math.max(0, Math.floor(minutes));
  const hours = Math.floor(whole / 60) % 24;
  return `${String(hours).padStart(2, '0')}:${String(whole % 60).padStart(2, '0')}`;
}

const usable = (table: number[][]) => table.some((row) => Array.isArray(row) && row.some((v) => typeof v === 'number' && v !== 0));

export interface VisitTimesInput {
  start: GeoPoint | null;
  /** The stops in route order; a stop without both coordinates is null. */
  stops: readonly (GeoPoint | null)[];
  startTime?: string | null;
  visitMinutes?: number;
}

/**
 * One "HH:MM" arrival per stop with coordinates, in stop order (with no point at all: one per
 * stop, spaced by the visit length). The start takes part in the clock like a stop but is not
 * part of the result.
 */
export async function calculateVisitTimes(
  { start, stops, startTime, visitMinutes = DEFAULT_VISIT_MINUTES }: VisitTimesInput,
  matrixOf: (points: GeoPoint[]) => Promise<Matrix>,
): Promise<string[]> {
  const startMinutes = clockMinutes(startTime);
  const located = stops.filter((p): p is GeoPoint => p !== null);
  const points = start ? [start, ...located] : located;
  if (points.length === 0) return stops.map((_, i) => clockText(startMinutes + i * visitMinutes));

  let matrix: Matrix | null = null;
  try {
    const answer = await matrixOf(points);
    if (usable(answer.durations) && usable(answer.distances)) matrix = answer;
  } catch (error) {
    console.warn('Failed to get matrix from ORS, using estimation:', error);
  }

  let clock = startMinutes;
  const arrivals: string[] = [];
  points.forEach((point, i) => {
    if (i > 0) {
      const previous = points[i - 1]!;
      const travel = matrix
        ? roundHalfUp((Number(matrix.durations[i - 1]?.[i]) || 0) / 60)
        : roundHalfUp((haversineKm(previous, point) / FALLBACK_SPEED_KMH) * 60);
      clock += travel;
    }
    if (!(start && i === 0)) arrivals.push(clockText(clock));
    clock += visitMinutes;
  });
  return arrivals;
}

/** A point from decimal texts; null unless both read as finite numbers. */
export function pointOf(latitude: unknown, longitude: unknown): GeoPoint | null {
  const has = (v: unknown) => v !== null && v !== undefined && String(v).trim() !== '';
  if (!has(latitude) || !has(longitude)) return null;
  const lat = Number(latitude);
  const lon = Number(longitude);
  return Number.isFinite(lat) && Number.isFinite(lon) ? { latitude: lat, longitude: lon } : null;
}
