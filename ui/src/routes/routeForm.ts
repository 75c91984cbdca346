/** The route form's values, how they are filled from a route, checked and sent. */
import { BRAZILIAN_STATES } from '../shell/format';
import type { GeocodedAddress } from '../shell/geo';
import type { Route, RouteAddress, RoutePayload } from './types';

export interface CustomAddress {
  zipCode: string;
  addressLine1: string;
  number: string;
  neighborhood: string;
  city: string;
  state: string;
  latitude: string;
  longitude: string;
}

export interface RouteFormValues {
  startDate: string;
  startTime: string;
  endTime: string;
  visitDurationMinutes: number;
  vehiclePlate: string;
  routeDescription: string;
  useUserAddress: boolean;
  address: CustomAddress;
  serviceOrderIds: number[];
}

export const VISIT_DURATIONS = [15, 30, 45, 60, 90] as const;

export const EMPTY_ADDRESS: CustomAddress = Object.freeze({
  zipCode: '',
  addressLine1: '',
  number: '',
  neighborhood: '',
  city: '',
  state: '',
  latitude: '',
  longitude: '',
});

export function defaultFormValues(visitDurationMinutes = 30): RouteFormValues {
  return {
    startDate: '',
    startTime: '08:00',
    endTime: '18:00',
    visitDurationMinutes,
    vehiclePlate: '',
    routeDescription: '',
    useUserAddress: true,
    address: { ...EMPTY_ADDRESS },
    serviceOrderIds: [],
  };
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/** The form filled from a stored route; the profile box is checked whenever the form opens. */
export function formValuesFromRoute(route: Route, currentDuration: number): RouteFormValues {
  const a = route.startAddress;
  const duration = Number(route.visitDurationMinutes);
  return {
    startDate: route.routeDate ? route.routeDate.split('T')[0]! : '',
    startTime: route.startTime ? cutToMinutes(route.startTime) : '08:00',
    endTime: route.endTime ? cutToMinutes(route.endTime) : '18:00',
    visitDurationMinutes: (VISIT_DURATIONS as readonly number[]).includes(duration) ? duration : currentDuration,
    vehiclePlate: text(route.vehiclePlate),
    routeDescription: text(route.routeDescription),
    useUserAddress: true,
    address: a
      ? {
          zipCode: text(a.zipCode),
          addressLine1: text(a.addressLine1),
          number: text(a.number),
          neighborhood: text(a.neighborhood),
          city: text(a.city),
          state: text(a.state),
          latitude: text(a.latitude),
          longitude: text(a.longitude),
        }
      : { ...EMPTY_ADDRESS },
    serviceOrderIds: (route.routeServiceOrders ?? []).map((s) => Number(s.serviceOrderId)).filter((id) => Number.isInteger(id) && id > 0),
  };
}

function cutToMinutes(t: string): string {
  const parts = t.split(':');
  return parts.length > 2 ? `${parts[0]}:${parts[1]}` : t;
}

/** The route form's CEP: digits only, at most eight, a hyphen after the fifth when five or more. */
export function maskRouteCep(input: string): string {
  const digits = input.replace(/\D/g, '').slice(0, 8);
  return digits.length >= 5 ? `${digits.slice(0, 5)}-${digits.slice(5)}` : digits;
}

const foldName = (text: string) =>
  text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .trim()
    .toLowerCase();

/**
 * The two-letter code of a geocoded state: the geocoder names the region in full ("São Paulo"),
 * while the start address (and the server) take the code. A text that names no state is kept.
 */
export function stateCodeOf(text: string | null | undefined): string {
  if (!text) return '';
  const folded = foldName(text);
  const state = BRAZILIAN_STATES.find((s) => s.value.toLowerCase() === folded || foldName(s.label) === folded);
  return state ? state.value : text;
}

/** The custom address after a geocoding result. */
export function addressFromGeocoding(current: CustomAddress, found: GeocodedAddress): CustomAddress {
  return {
    ...current,
    addressLine1: found.street || (found.label ? found.label.split(',')[0]! : ''),
    number: found.number ?? '',
    neighborhood: found.neighborhood ?? '',
    city: found.city ?? '',
    state: stateCodeOf(found.state),
    latitude: String(found.latitude),
    longitude: String(found.longitude),
  };
}

export type FormCheck = { ok: true } | { ok: false; message: string; tab?: 'os' };

/** The checks in their order; the first failure is the one reported. */
export function checkRouteForm(values: RouteFormValues): FormCheck {
  if (!values.startDate) return { ok: false, message: 'Data da rota é obrigatória' };
  if (!values.startTime || !values.endTime) return { ok: false, message: 'Horário de início e fim são obrigatórios' };
  if (values.serviceOrderIds.length === 0) return { ok: false, message: 'Selecione pelo menos uma OS', tab: 'os' };
  return { ok: true };
}

export interface ProfileAddressSource {
  addressLine1?: string | null;
  number?: string | null;
  neighborhood?: string | null;
  city?: string | null;
  state?: string | null;
  zipCode?: string | null;
}

const hasCustomAddress = (a: CustomAddress) => Object.values(a).some((v) => v.trim() !== '');

/** The start address sent: the profile's (without coordinates) when chosen and known, else the custom one if typed. */
export function startAddressToSend(values: RouteFormValues, profile: ProfileAddressSource | null | undefined): RouteAddress | undefined {
  if (values.useUserAddress && profile) {
    return {
      addressLine1: profile.addressLine1 ?? '',
      number: profile.number ?? null,
      neighborhood: profile.neighborhood ?? null,
      city: profile.city ?? null,
      state: profile.state ?? null,
      zipCode: profile.zipCode ?? null,
    };
  }
  if (!hasCustomAddress(values.address)) return undefined;
  return { ...values.address };
}

export function routePayload(values: RouteFormValues, profile: ProfileAddressSource | null | undefined): RoutePayload {
  const startAddress = startAddressToSend(values, profile);
  return {
    startDate: values.startDate,
    startTime: values.startTime,
    endTime: values.endTime,
    visitDurationMinutes: values.visitDurationMinutes,
    vehiclePlate: values.vehiclePlate.trim() === '' ? null : values.vehiclePlate,
    routeDescription: values.routeDescription.trim() === '' ? null : values.routeDescription,
    ...(startAddress ? { startAddress } : {}),
    useUserAddress: values.useUserAddress,
    serviceOrderIds: [...values.serviceOrderIds],
    optimizedOrder: true,
  };
}

/** Picked ids appended after the chosen ones, each once; `added` counts the new ones. */
export function appendPicked(selected: readonly number[], picked: readonly number[]): { ids: number[]; added: number } {
  const ids = [...selected];
  for (const id of picked) if (!ids.includes(id)) ids.push(id);
  return { ids, added: ids.length - selected.length };
}

/** The user's profile address as the "Endereço" tab shows it, or null when none. */
export function profileAddressLine(profile: ProfileAddressSource | null | undefined): string | null {
  if (!profile || !profile.addressLine1) return null;
  return `${profile.addressLine1}, ${profile.number || 'S/N'}`;
}
