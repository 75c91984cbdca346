import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api';
import { locateAddress, type ServerGeocodingDeps } from './serverGeocoding';

const place = { latitude: -19.92, longitude: -43.94, street: 'Rua da Bahia', city: 'Belo Horizonte', state: 'MG', label: '' };

function deps(answer: () => Promise<unknown>) {
  const get = vi.fn(async () => ({ data: await answer() }) as never);
  const direct = vi.fn(async () => ({ latitude: 1, longitude: 2 }));
  return { get, direct, deps: { get, direct } as unknown as ServerGeocodingDeps };
}

describe('locating an address through the server', () => {
  it('sends the CEP digits and the typed parts, and reads the place', async () => {
    const d = deps(async () => place);
    const found = await locateAddress({ cep: '30160-011', street: ' Rua da Bahia ', number: '', city: 'Belo Horizonte' }, d.deps);
    expect(d.get).toHaveBeenCalledWith('/geocode', { cep: '30160011', street: 'Rua da Bahia', city: 'Belo Horizonte' });
    // Empty texts are left out, not kept as empty fields.
    expect(found).toEqual({ latitude: -19.92, longitude: -43.94, street: 'Rua da Bahia', city: 'Belo Horizonte', state: 'MG' });
    expect(d.direct).not.toHaveBeenCalled();
  });

  it.each([
    ['a street without a city', { street: 'Rua da Bahia' }],
    ['a CEP of seven digits', { cep: '3016001' }],
    ['nothing', {}],
  ])('asks nothing for %s', async (_name, query) => {
    const d = deps(async () => place);
    expect(await locateAddress(query, d.deps)).toBeNull();
    expect(d.get).not.toHaveBeenCalled();
  });

  it.each([
    ['the server finds nothing', ApiError.fromResponse(404, { message: 'Endereço não encontrado' }), { cep: '30160011' }, false],
    ['the server is out of reach', new ApiError('NETWORK_ERROR', 'offline'), { cep: '30160011' }, true],
    ['the server is out of reach and there is no CEP', new ApiError('NETWORK_ERROR', 'offline'), { street: 'A', city: 'B' }, false],
  ])('when %s, the direct call is used only without a server', async (_name, error, query, direct) => {
    const d = deps(async () => {
      throw error;
    });
    const found = await locateAddress(query, d.deps);
    expect(d.direct).toHaveBeenCalledTimes(direct ? 1 : 0);
    expect(found).toEqual(direct ? { latitude: 1, longitude: 2 } : null);
  });

  it('passes on the refusal of a server whose geocoder is off or failing, asking no provider itself', async () => {
    const refusal = ApiError.fromResponse(503, { message: 'O serviço de localização não respondeu. Tente novamente em instantes.' });
    const d = deps(async () => {
      throw refusal;
    });
    await expect(locateAddress({ cep: '30160011' }, d.deps)).rejects.toBe(refusal);
    expect(d.direct).not.toHaveBeenCalled();
  });

  it('treats an answer without coordinates as nothing found', async () => {
    const d = deps(async () => ({ latitude: 'x', longitude: null }));
    expect(await locateAddress({ cep: '30160011' }, d.deps)).toBeNull();
  });
});
