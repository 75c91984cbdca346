import { describe, expect, it } from 'vitest';
import {
  addressFromGeocoding,
  appendPicked,
  checkRouteForm,
  defaultFormValues,
  formValuesFromRoute,
  maskRouteCep,
  profileAddressLine,
  routePayload,
} from './routeForm';

const filled = { ...defaultFormValues(), startDate: '2025-03-07', serviceOrderIds: [3] };

describe('route form', () => {
  it.each([
    [{}, 'Data da rota é obrigatória', undefined],
    [{ startDate: '2025-03-07', endTime: '' }, 'Horário de início e fim são obrigatórios', undefined],
    [{ startDate: '2025-03-07', startTime: '', serviceOrderIds: [] }, 'Horário de início e fim são obrigatórios', undefined],
    [{ startDate: '2025-03-07' }, 'Selecione pelo menos uma OS', 'os'],
  ])('checks %o first: %s', (patch, message, tab) => {
    const check = checkRouteForm({ ...defaultFormValues(), ...patch });
    expect(check).toEqual({ ok: false, message, ...(tab ? { tab } : {}) });
  });

  it.each([
    ['12345678', '12345-678'],
    ['123456789', '12345-678'],
    ['12345', '12345-'],
    ['1234', '1234'],
    ['12.345-6', '12345-6'],
  ])('CEP %s shows %s', (typed, shown) => {
    expect(maskRouteCep(typed)).toBe(shown);
  });

  it('the profile address goes without coordinates even after a geocoded custom one', () => {
    const geocoded = addressFromGeocoding(filled.address, { latitude: -23.5, longitude: -46.6, label: 'Praça da Sé, São Paulo' });
    expect(geocoded).toMatchObject({ addressLine1: 'Praça da Sé', latitude: '-23.5', longitude: '-46.6', number: '' });
    const values = { ...filled, address: geocoded, vehiclePlate: 'ABC1D23' };
    const profile = { addressLine1: 'Rua P', number: '1', neighborhood: 'B', city: 'C', state: 'MG', zipCode: '30160-011' };
    const payload = routePayload(values, profile);
    expect(payload.startAddress).toEqual({
      addressLine1: 'Rua P',
      number: '1',
      neighborhood: 'B',
      city: 'C',
      state: 'MG',
      zipCode: '30160-011',
    });
    expect(payload).toMatchObject({
      optimizedOrder: true,
      useUserAddress: true,
      vehiclePlate: 'ABC1D23',
      routeDescription: null,
      visitDurationMinutes: 30,
    });
    expect(routePayload({ ...values, useUserAddress: false }, profile).startAddress).toMatchObject({ latitude: '-23.5' });
    expect(routePayload({ ...filled, useUserAddress: false }, profile)).not.toHaveProperty('startAddress');
  });

  it('fills from a stored route, times cut and the box checked', () => {
    const values = formValuesFromRoute(
      {
        id: 4,
        routeDate: '2025-03-07T00:00:00Z',
        startTime: '07:30:00',
        endTime: null,
        visitDurationMinutes: 45,
        routeServiceOrders: [{ serviceOrderId: 8 }, { serviceOrderId: 5 }],
      },
      30,
    );
    expect(values).toMatchObject({
      startDate: '2025-03-07',
      startTime: '07:30',
      endTime: '18:00',
      visitDurationMinutes: 45,
      useUserAddress: true,
      serviceOrderIds: [8, 5],
    });
    expect(formValuesFromRoute({ id: 4 }, 60).visitDurationMinutes).toBe(60);
  });

  it.each([
    ['São Paulo', 'SP'],
    ['sao paulo', 'SP'],
    ['Distrito Federal', 'DF'],
    ['SP', 'SP'],
    ['mg', 'MG'],
    ['Provence', 'Provence'],
    [undefined, ''],
  ])('a geocoded state %j fills the state list with %j', (state, code) => {
    const found = { latitude: -23.55, longitude: -46.63, street: 'Praça da Sé', ...(state === undefined ? {} : { state }) };
    expect(addressFromGeocoding(filled.address, found).state).toBe(code);
  });

  it('appends picked orders once each and counts the new ones', () => {
    expect(appendPicked([3, 1], [1, 7, 7, 2])).toEqual({ ids: [3, 1, 7, 2], added: 2 });
  });

  it('profile line with S/N for a missing number', () => {
    expect(profileAddressLine({ addressLine1: 'Rua P' })).toBe('Rua P, S/N');
    expect(profileAddressLine(null)).toBeNull();
  });
});
