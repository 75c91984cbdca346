/**
 * Build settings of the UI. Each one is a Vite environment variable read when the UI is built
 * (VITE_*); an unset or blank variable takes the default below. docs/configuration.md lists them.
 */

/** The API server used when the page is neither built with an address nor served by the server. */
export const DESKTOP_API_BASE_URL = 'http://127.0.0.1:8787/api';

export interface PageOrigin {
  protocol: string;
  origin: string;
}

function trimTrailingSlashes(url: string): string {
  return url.replace(/\/+$/, '');
}

function readSetting(value: unknown, fallback: string): string {
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : fallback;
}

/**
 * The API server's base address: the build's address when given; in a browser the server that
 * served the page (it serves the UI and the API on one origin, the API under "/api"); inside the
 * desktop host (origin app://localhost) the local server.
 */
export function resolveApiBaseUrl(fromBuild: string | undefined, page: PageOrigin | undefined): string {
  const built = readSetting(fromBuild, '');
  if (built !== '') return trimTrailingSlashes(built);
  if (page && (page.protocol === 'http:' || page.protocol === 'https:')) {
    return `${trimTrailingSlashes(page.origin)}/api`;
  }
  return DESKTOP_API_BASE_URL;
}

export interface AppConfig {
  /** API server, path ending in "/api". */
  apiBaseUrl: string;
  /** Postal-code service; the lookup appends "/{cep}/json/". */
  viaCepBaseUrl: string;
  /** Geocoding service (openrouteservice); the geocoder appends "/geocode/search". */
  geocodingBaseUrl: string;
  geocodingApiKey: string;
  /** Routing service (openrouteservice); the matrix call appends "/v2/matrix/driving-car". */
  routingBaseUrl: string;
  routingApiKey: string;
  /** Raster tile template with {s}, {z}, {x} and {y}. */
  mapTileUrlTemplate: string;
  /** Map-search links: Google Maps ("/maps?q=lat,lng") and Apple Maps ("/?ll=lat,lng"). */
  googleMapsBaseUrl: string;
  appleMapsBaseUrl: string;
  /** Embeddable map ("/export/embed.html"). */
  openStreetMapBaseUrl: string;
  /** Click-to-chat links ("/55{digits}"). */
  whatsappBaseUrl: string;
  /** The bank's systems opened from the tools page. */
  siopiUrl: string;
  similUrl: string;
  atenderHabitacaoUrl: string;
  /** Update manifest; must equal the host's own update endpoint, which is what the host checks. */
  updateEndpoint: string;
}

export const CONFIG_DEFAULTS = {
  viaCepBaseUrl: 'https://viacep.com.br/ws',
  openRouteServiceBaseUrl: 'https://api.openrouteservice.org',
  openRouteServiceApiKey: '',
  mapTileUrlTemplate: 'https://{s}.tile.openstreetmap.org/{z}/{x}/{y}.png',
  googleMapsBaseUrl: 'https://www.google.com',
  appleMapsBaseUrl: 'https://maps.apple.com',
  openStreetMapBaseUrl: 'https://www.openstreetmap.org',
  whatsappBaseUrl: 'https://wa.me',
  siopiUrl: 'https://siopi.caixa.gov.br',
  similUrl: 'https://simil.caixa.gov.br',
  atenderHabitacaoUrl: 'https://atenderhabitacao.caixa.gov.br',
  updateEndpoint: 'https://updates.tarvo.app/updates.json',
} as const;

type Env = Readonly<Record<string, unknown>>;

/** The settings from a set of build variables (the real ones, or a test's). */
export function buildConfig(env: Env, page: PageOrigin | undefined): AppConfig {
  const d = CONFIG_DEFAULTS;
  const url = (name: string, fallback: string) => trimTrailingSlashes(readSetting(env[name], fallback));
  // Keys are taken as given (only surrounding blanks dropped); empty is a valid, shipped value.
  const key = (name: string, fallback: string) => (typeof env[name] === 'string' ? (env[name] as string).trim() : fallback);
  const orsBase = url('VITE_ORS_BASE_URL', d.openRouteServiceBaseUrl);
  const orsKey = key('VITE_ORS_API_KEY', d.openRouteServiceApiKey);
  return {
    apiBaseUrl: resolveApiBaseUrl(env.VITE_API_BASE_URL as string | undefined, page),
    viaCepBaseUrl: url('VITE_VIACEP_BASE_URL', d.viaCepBaseUrl),
    geocodingBaseUrl: url('VITE_GEOCODING_BASE_URL', orsBase),
    geocodingApiKey: key('VITE_GEOCODING_API_KEY', orsKey),
    routingBaseUrl: url('VITE_ROUTING_BASE_URL', orsBase),
    routingApiKey: key('VITE_ROUTING_API_KEY', orsKey),
    mapTileUrlTemplate: readSetting(env.VITE_MAP_TILE_URL, d.mapTileUrlTemplate),
    googleMapsBaseUrl: url('VITE_GOOGLE_MAPS_BASE_URL', d.googleMapsBaseUrl),
    appleMapsBaseUrl: url('VITE_APPLE_MAPS_BASE_URL', d.appleMapsBaseUrl),
    openStreetMapBaseUrl: url('VITE_OSM_BASE_URL', d.openStreetMapBaseUrl),
    whatsappBaseUrl: url('VITE_WHATSAPP_BASE_URL', d.whatsappBaseUrl),
    siopiUrl: readSetting(env.VITE_SIOPI_URL, d.siopiUrl),
    similUrl: readSetting(env.VITE_SIMIL_URL, d.similUrl),
    atenderHabitacaoUrl: readSetting(env.VITE_ATENDER_HABITACAO_URL, d.atenderHabitacaoUrl),
    updateEndpoint: readSetting(env.VITE_UPDATE_ENDPOINT, d.updateEndpoint),
  };
}

/** The program's version, given by the build (the one version setting of the CMake project). */
export const APP_VERSION: string = readSetting(import.meta.env.VITE_APP_VERSION, '0.0.0-dev');

function currentPage(): PageOrigin | undefined {
  return typeof location === 'undefined' ? undefined : { protocol: location.protocol, origin: location.origin };
}

export const config: Readonly<AppConfig> = Object.freeze(buildConfig(import.meta.env, currentPage()));
