import { apiClient, ApiError, type AppResponse, type QueryParams } from '../api';
import { cepDigits } from './cepLookup';
import { getCoordinatesFromCEP, type GeocodedAddress } from './geocoding';

/** What to locate: a CEP, or a street with its city (the more parts, the closer the place). */
export interface AddressQuery {
  cep?: string | null;
  street?: string | null;
  number?: string | null;
  neighborhood?: string | null;
  city?: string | null;
  state?: string | null;
}

export interface ServerGeocodingDeps {
  get(path: string, params: QueryParams): Promise<AppResponse<unknown>>;
  /** The UI's own provider call, for when no server can be reached. */
  direct(cep: string): Promise<GeocodedAddress | null>;
}

const defaults: ServerGeocodingDeps = {
  get: (path, params) => apiClient.get<unknown>(path, params),
  direct: (cep) => getCoordinatesFromCEP(cep),
};

const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);

/**
 * Coordinates of an address from the server's geocoder, which needs no key in the UI. Null when
 * it finds nothing; only when the server itself is out of reach is the provider asked directly
 * (by CEP). When the server's geocoder is off or fails (503), that refusal is thrown: "not found"
 * would send the user to fix an address that is fine.
 */
export async function locateAddress(query: AddressQuery, deps: ServerGeocodingDeps = defaults): Promise<GeocodedAddress | null> {
  const params: Record<string, string> = {};
  const cep = cepDigits(query.cep ?? '');
  if (cep) params.cep = cep;
  for (const name of ['street', 'number', 'neighborhood', 'city', 'state'] as const) {
    const value = query[name]?.trim();
    if (value) params[name] = value;
  }
  if (!cep && !(params.street && params.city)) return null;
  try {
    const answer = (await deps.get('/geocode', params)).data as Record<string, unknown> | null;
    const latitude = Number(answer?.latitude);
    const longitude = Number(answer?.longitude);
    if (!answer || !Number.isFinite(latitude) || !Number.isFinite(longitude)) return null;
    const place: GeocodedAddress = { latitude, longitude };
    for (const field of ['label', 'street', 'number', 'neighborhood', 'city', 'state', 'zipCode', 'country'] as const) {
      const value = text(answer[field]);
      if (value !== undefined) place[field] = value;
    }
    return place;
  } catch (error) {
    if (error instanceof ApiError && error.status === 503) throw error;
    const unreachable = error instanceof ApiError && error.status === undefined;
    if (unreachable && cep) return deps.direct(cep);
    return null;
  }
}
