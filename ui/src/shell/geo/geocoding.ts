import { config } from '../config';
import { cepDigits } from './cepLookup';

/** A place found for a CEP. Texts are absent when the service gave none. */
export interface GeocodedAddress {
  longitude: number;
  latitude: number;
  label?: string;
  street?: string;
  number?: string;
  neighborhood?: string;
  city?: string;
  state?: string;
  zipCode?: string;
  country?: string;
}

export interface GeocodingOptions {
  /** Defaults to the build settings. */
  baseUrl?: string;
  apiKey?: string;
  fetch?: typeof fetch;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The first of the properties that holds a non-empty text (or a number, as text). */
function firstText(properties: Record<string, unknown>, ...names: string[]): string | undefined {
  for (const name of names) {
    const value = properties[name];
    if (typeof value === 'string' && value !== '') return value;
    if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  }
  return undefined;
}

/**
 * Coordinates and address of a CEP from the geocoding service. Null for a text without exactly
 * eight digits (no request), for an error status or no feature; a failed request or an unreadable
 * answer is also null, after one console line. Only the first feature is used.
 */
export async function getCoordinatesFromCEP(cepText: string, options: GeocodingOptions = {}): Promise<GeocodedAddress | null> {
  const cep = cepDigits(cepText);
  if (cep === null) return null;
  const baseUrl = (options.baseUrl ?? config.geocodingBaseUrl).replace(/\/+$/, '');
  const apiKey = options.apiKey ?? config.geocodingApiKey;
  const fetchFn = options.fetch ?? globalThis.fetch.bind(globalThis);
  // The key goes first and is sent even when empty; encoded so that no key can alter the query.
  const url = `${baseUrl}/geocode/search?api_key=${encodeURIComponent(apiKey)}&postalcode=${cep}&country=BR`;
  try {
    const response = await fetchFn(url);
    if (!response.ok) return null;
    const body: unknown = await response.json();
    const features = isRecord(body) ? body.features : undefined;
    if (!Array.isArray(features) || features.length === 0) return null;
    return readFeature(features[0]);
  } catch (error) {
    console.error('CEP geocoding error:', error);
    return null;
  }
}

function readFeature(feature: unknown): GeocodedAddress {
  const geometry = isRecord(feature) ? feature.geometry : undefined;
  const coordinates = isRecord(geometry) ? geometry.coordinates : undefined;
  const [longitude, latitude] = Array.isArray(coordinates) ? coordinates : [];
  if (typeof longitude !== 'number' || typeof latitude !== 'number' || !Number.isFinite(longitude) || !Number.isFinite(latitude)) {
    throw new Error('geocoding feature without coordinates');
  }
  const properties = isRecord(feature) && isRecord(feature.properties) ? feature.properties : {};
  const result: GeocodedAddress = { longitude, latitude };
  const fields: [keyof GeocodedAddress, string[]][] = [
    ['label', ['label']],
    ['street', ['street', 'name']],
    ['number', ['housenumber']],
    ['neighborhood', ['neighbourhood', 'local_admin']],
    ['city', ['city', 'county']],
    ['state', ['region', 'state']],
    ['zipCode', ['postcode']],
    ['country', ['country']],
  ];
  for (const [field, names] of fields) {
    const value = firstText(properties, ...names);
    if (value !== undefined) (result as unknown as Record<string, unknown>)[field] = value;
  }
  return result;
}
