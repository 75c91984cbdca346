import { describe, expect, it, vi } from 'vitest';
import { fakeFetch, jsonResponse, textResponse, type Answer } from '../api/fakeFetch.test-support';
import { getCoordinatesFromCEP } from './geocoding';

const BASE = 'http://ors.test';

const feature = (coordinates: unknown, properties: Record<string, unknown>) => ({
  type: 'Feature',
  geometry: { type: 'Point', coordinates },
  properties,
});

describe('getCoordinatesFromCEP', () => {
  it('asks with api_key, postalcode and country in this order, the empty key included', async () => {
    const { fetch, calls } = fakeFetch(() => jsonResponse(200, { features: [] }));
    await getCoordinatesFromCEP('01310-100', { baseUrl: BASE, apiKey: '', fetch });
    await getCoordinatesFromCEP('01310100', { baseUrl: BASE, apiKey: 'k3y=', fetch });
    expect(calls.map((c) => c.url)).toEqual([
      `${BASE}/geocode/search?api_key=&postalcode=01310100&country=BR`,
      `${BASE}/geocode/search?api_key=k3y%3D&postalcode=01310100&country=BR`,
    ]);
  });

  it('reads only the first feature, taking each field or its fallback', async () => {
    const { fetch } = fakeFetch(() =>
      jsonResponse(200, {
        type: 'FeatureCollection',
        features: [
          feature([-46.6544, -23.5631], {
            label: 'Avenida Paulista, São Paulo, SP, Brazil',
            name: 'Avenida Paulista',
            housenumber: '1000',
            local_admin: 'Bela Vista',
            county: 'São Paulo',
            region: 'São Paulo',
            postcode: '01310-100',
            country: 'Brazil',
          }),
          feature([0, 0], { label: 'second' }),
        ],
      }),
    );
    await expect(getCoordinatesFromCEP('01310100', { baseUrl: BASE, fetch })).resolves.toEqual({
      longitude: -46.6544,
      latitude: -23.5631,
      label: 'Avenida Paulista, São Paulo, SP, Brazil',
      street: 'Avenida Paulista',
      number: '1000',
      neighborhood: 'Bela Vista',
      city: 'São Paulo',
      state: 'São Paulo',
      zipCode: '01310-100',
      country: 'Brazil',
    });
  });

  it('prefers the primary properties over their fallbacks and leaves missing ones absent', async () => {
    const { fetch } = fakeFetch(() =>
      jsonResponse(200, {
        features: [
          feature([-46.3, -23.9], {
            street: 'Rua A',
            name: 'Lugar',
            neighbourhood: 'Centro',
            local_admin: 'Distrito',
            city: 'Santos',
            county: 'Baixada',
            state: 'SP',
          }),
        ],
      }),
    );
    await expect(getCoordinatesFromCEP('11010000', { baseUrl: BASE, fetch })).resolves.toEqual({
      longitude: -46.3,
      latitude: -23.9,
      street: 'Rua A',
      neighborhood: 'Centro',
      city: 'Santos',
      state: 'SP',
    });
  });

  it.each(['1234567', '123456789'])('makes no request for %j', async (text) => {
    const fetch = vi.fn();
    await expect(getCoordinatesFromCEP(text, { baseUrl: BASE, fetch })).resolves.toBeNull();
    expect(fetch).not.toHaveBeenCalled();
  });

  it.each<[string, Answer]>([
    ['an error status', jsonResponse(403, { error: 'Access to this API has been disallowed' })],
    ['no features member', jsonResponse(200, { type: 'FeatureCollection' })],
    ['an empty feature list', jsonResponse(200, { features: [] })],
  ])('answers null without logging for %s', async (_case, answer) => {
    const log = vi.spyOn(console, 'error');
    const { fetch } = fakeFetch(() => answer);
    await expect(getCoordinatesFromCEP('01310100', { baseUrl: BASE, fetch })).resolves.toBeNull();
    expect(log).not.toHaveBeenCalled();
  });

  it.each<[string, Answer]>([
    ['no connection', 'network-error'],
    ['a body that is not JSON', textResponse(200, 'oops')],
    ['a feature without coordinates', jsonResponse(200, { features: [feature(undefined, {})] })],
  ])('answers null and logs one line for %s', async (_case, answer) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { fetch } = fakeFetch(() => answer);
    await expect(getCoordinatesFromCEP('01310100', { baseUrl: BASE, fetch })).resolves.toBeNull();
    expect(log).toHaveBeenCalledTimes(1);
    expect(log.mock.calls[0]![0]).toBe('CEP geocoding error:');
  });
});
