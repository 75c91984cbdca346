import { describe, expect, it, vi } from 'vitest';
import { fakeFetch, jsonResponse, textResponse, type Answer } from '../api/fakeFetch.test-support';
import { addressFieldsFromLookup, lookupCep } from './cepLookup';

const BASE = 'http://cep.test/ws';
const found = {
  cep: '01310-100',
  logradouro: 'Avenida Paulista',
  complemento: 'de 612 a 1510 - lado par',
  bairro: 'Bela Vista',
  localidade: 'São Paulo',
  uf: 'SP',
};

describe('lookupCep', () => {
  it.each(['01310-100', '01310100', '01.310-100', ' 01310 100 '])('looks %j up as the eight digits, with no token', async (text) => {
    const { fetch, calls } = fakeFetch(() => jsonResponse(200, found));
    await expect(lookupCep(text, { baseUrl: BASE, fetch })).resolves.toEqual(found);
    expect(calls.map((c) => c.url)).toEqual([`${BASE}/01310100/json/`]);
    expect(calls[0]!.headers).toEqual({});
  });

  it.each(['1234567', '123456789', '', 'abcdefgh'])('makes no request for %j', async (text) => {
    const fetch = vi.fn();
    await expect(lookupCep(text, { baseUrl: BASE, fetch })).resolves.toBeNull();
    expect(fetch).not.toHaveBeenCalled();
  });

  it.each<[string, Answer]>([
    ['an unknown CEP (erro true)', jsonResponse(200, { erro: true })],
    ['an unknown CEP (erro as text)', jsonResponse(200, { erro: 'true' })],
    ['an error status', jsonResponse(400, { message: 'bad' })],
    ['a body that is not JSON', textResponse(200, '<html>')],
    ['a body that is not an object', jsonResponse(200, ['x'])],
    ['no connection', 'network-error'],
  ])('answers null, silently, for %s', async (_case, answer) => {
    const log = vi.spyOn(console, 'error');
    const { fetch } = fakeFetch(() => answer);
    await expect(lookupCep('01310-100', { baseUrl: BASE, fetch })).resolves.toBeNull();
    expect(log).not.toHaveBeenCalled();
  });
});

describe('addressFieldsFromLookup', () => {
  it('maps the five fields', () => {
    expect(addressFieldsFromLookup(found)).toEqual({
      street: 'Avenida Paulista',
      complement: 'de 612 a 1510 - lado par',
      neighborhood: 'Bela Vista',
      city: 'São Paulo',
      state: 'SP',
    });
  });

  it('empties a field the service left out, so a complement typed before is cleared', () => {
    expect(addressFieldsFromLookup({ localidade: 'Santos', uf: 'SP' })).toEqual({
      street: '',
      complement: '',
      neighborhood: '',
      city: 'Santos',
      state: 'SP',
    });
  });
});
