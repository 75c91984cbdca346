import { describe, expect, it } from 'vitest';
import { buildConfig, resolveApiBaseUrl } from './config';

describe('API base address', () => {
  it.each<[string, string | undefined, { protocol: string; origin: string } | undefined, string]>([
    [
      'the build setting wins',
      'https://api.example.com/api/',
      { protocol: 'http:', origin: 'http://127.0.0.1:9000' },
      'https://api.example.com/api',
    ],
    ['a browser page served by the server', undefined, { protocol: 'http:', origin: 'http://127.0.0.1:9000' }, 'http://127.0.0.1:9000/api'],
    ['a page over https', '  ', { protocol: 'https:', origin: 'https://tarvo.example.com' }, 'https://tarvo.example.com/api'],
    ['inside the desktop host', undefined, { protocol: 'app:', origin: 'app://localhost' }, 'http://127.0.0.1:8787/api'],
    ['no page at all', undefined, undefined, 'http://127.0.0.1:8787/api'],
  ])('%s', (_case, fromBuild, page, expected) => {
    expect(resolveApiBaseUrl(fromBuild, page)).toBe(expected);
  });
});

describe('buildConfig', () => {
  it('ships the documented defaults with empty keys', () => {
    const c = buildConfig({}, undefined);
    expect(c).toMatchObject({
      viaCepBaseUrl: 'https://viacep.com.br/ws',
      geocodingBaseUrl: 'https://api.openrouteservice.org',
      geocodingApiKey: '',
      routingBaseUrl: 'https://api.openrouteservice.org',
      routingApiKey: '',
      whatsappBaseUrl: 'https://wa.me',
    });
  });

  it('lets the geocoding and routing settings default to the openrouteservice ones, each overridable', () => {
    const c = buildConfig(
      { VITE_ORS_BASE_URL: 'http://127.0.0.1:7001/', VITE_ORS_API_KEY: 'abc', VITE_ROUTING_BASE_URL: 'http://127.0.0.1:7002' },
      undefined,
    );
    expect([c.geocodingBaseUrl, c.geocodingApiKey, c.routingBaseUrl, c.routingApiKey]).toEqual([
      'http://127.0.0.1:7001',
      'abc',
      'http://127.0.0.1:7002',
      'abc',
    ]);
  });
});
