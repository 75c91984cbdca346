import { describe, expect, it } from 'vitest';
import type { ServiceOrder } from '../../shell/records';
import {
  buildOSFormSchema,
  emptyOSFormValues,
  moneyDisplayForm,
  osFormValuesFromRecord,
  osPayloadFromValues,
  totalValue,
  type OSFormValues,
} from './formValues';

describe('money in display form', () => {
  it.each([
    ['1500.00', '1.500,00'],
    [1500, '1.500,00'],
    ['250.5', '250,50'],
    ['R$ 1234,56', '1.234,56'],
    ['0', '0,00'],
    ['1.500,00', ''],
    ['abc', ''],
    ['', ''],
    [null, ''],
  ])('%j shows %j', (stored, shown) => {
    expect(moneyDisplayForm(stored)).toBe(shown);
  });
});

describe('totalValue', () => {
  it.each([
    ['1500', '250.5', '1750.5'],
    ['1234.56', '0.00', '1234.56'],
    ['1500.00', '0.00', '1500'],
    ['0.1', '0.2', '0.3'],
    ['99999999999.99', '0.01', '100000000000'],
    ['', '', '0'],
  ])('%s plus %s is %s', (value, offset, total) => {
    expect(totalValue(value, offset)).toBe(total);
  });
});

const record: ServiceOrder = {
  id: 9,
  identifierNumber: 'X-1',
  status: 'Recebida',
  typologyId: 3,
  number: '77',
  customer: 'Maria',
  value: '1500.00',
  offsetValue: null,
  finishDate: '2024-06-30T15:45:00.000Z',
  deadline: '2024-07-01',
  inspectionTime: '09:30',
  latitude: '-23.5',
  customerAddress: { addressLine1: 'Rua A', city: 'Santos', zipCode: null },
  contact: { whatsapp: '11987654321', relationship: 'filha' },
};

describe('values of an existing record', () => {
  it('fills the form as the record is, dates cut to the calendar date and money in display form', () => {
    const v = osFormValuesFromRecord(record);
    expect(v).toMatchObject({
      typologyId: 3,
      number: '77',
      customer: 'Maria',
      customerEmail: '',
      value: '1.500,00',
      offsetValue: '',
      finishDate: '2024-06-30',
      deadline: '2024-07-01',
      receiveDate: '',
      inspectionTime: '09:30',
      latitude: '-23.5',
      longitude: undefined,
      customerAddress: { addressLine1: 'Rua A', addressLine2: '', number: '', neighborhood: '', city: 'Santos', state: '', zipCode: '' },
      contact: { name: '', phone: '', whatsapp: '11987654321', email: '' },
    });
  });

  it('leaves the address and contact absent when the record has none', () => {
    const v = osFormValuesFromRecord({ id: 1, customerAddress: null });
    expect(v.customerAddress).toBeUndefined();
    expect(v.contact).toBeUndefined();
  });
});

type Issues = Record<string, string>;
function validate(
  values: unknown,
  mode = { hadAddress: true, hadContact: true },
): { ok: true; data: unknown } | { ok: false; issues: Issues } {
  const result = buildOSFormSchema(mode).safeParse(values);
  if (result.success) return { ok: true, data: result.data };
  const issues: Issues = {};
  for (const issue of result.error.issues) issues[issue.path.join('.')] ??= issue.message;
  return { ok: false, issues };
}

describe('validation', () => {
  const valid = (): OSFormValues => ({
    ...emptyOSFormValues(),
    typologyId: 2,
    value: '1.234,56',
    customerAddress: { ...emptyOSFormValues().customerAddress!, addressLine1: 'Rua B' },
  });

  it('a new service order left as it opens fails on typology, value and street only', () => {
    expect(validate(emptyOSFormValues())).toEqual({
      ok: false,
      issues: {
        typologyId: 'Tipologia é obrigatória',
        value: 'Valor é obrigatório',
        'customerAddress.addressLine1': 'Endereço é obrigatório',
      },
    });
  });

  it.each<[string, Partial<OSFormValues>, Issues]>([
    ['an emptied allowance', { offsetValue: '' }, { offsetValue: 'Valor de deslocamento é obrigatório' }],
    ['a typology that is not a number', { typologyId: Number.NaN }, { typologyId: 'Tipologia é obrigatória' }],
    ['a negative typology', { typologyId: -1 }, { typologyId: 'Tipologia é obrigatória' }],
  ])('refuses %s', (_case, change, issues) => {
    expect(validate({ ...valid(), ...change })).toEqual({ ok: false, issues });
  });

  it('drops fields it does not know', () => {
    const result = validate({ ...valid(), status: 'Cancelada', identifierNumber: 'X', folderPath: '/tmp' });
    expect(result.ok).toBe(true);
    expect(result.ok && result.data).not.toHaveProperty('status');
    expect(result.ok && result.data).not.toHaveProperty('folderPath');
  });

  it('an edited record that had no address may stay without one, but a half-typed one needs its street', () => {
    const mode = { hadAddress: false, hadContact: false };
    const blank = {
      ...valid(),
      customerAddress: { ...emptyOSFormValues().customerAddress! },
      contact: { ...emptyOSFormValues().contact! },
    };
    const kept = validate(blank, mode);
    expect(kept.ok).toBe(true);
    const payload = kept.ok ? osPayloadFromValues(kept.data as Parameters<typeof osPayloadFromValues>[0]) : {};
    expect(payload).not.toHaveProperty('customerAddress');
    expect(payload).not.toHaveProperty('contact');
    expect(validate({ ...blank, customerAddress: { ...blank.customerAddress, city: 'Santos' } }, mode)).toEqual({
      ok: false,
      issues: { 'customerAddress.addressLine1': 'Endereço é obrigatório' },
    });
  });
});

describe('payload', () => {
  const parse = (values: OSFormValues) => buildOSFormSchema({ hadAddress: true, hadContact: true }).parse(values);

  it('converts money to decimal text and adds the total; empty optional fields travel as empty strings', () => {
    const values = {
      ...emptyOSFormValues(),
      typologyId: 2,
      value: '1.234,56',
      customerAddress: { ...emptyOSFormValues().customerAddress!, addressLine1: 'Rua B' },
    };
    const payload = osPayloadFromValues(parse(values));
    expect(payload).toMatchObject({
      typologyId: 2,
      value: '1234.56',
      offsetValue: '0.00',
      totalValue: '1234.56',
      deadline: '',
      customer: '',
    });
    expect(payload).not.toHaveProperty('latitude');
    expect(payload).not.toHaveProperty('longitude');
    expect(payload).not.toHaveProperty('status');
  });

  it('saving an edited record unchanged sends its money back as it came', () => {
    const payload = osPayloadFromValues(parse({ ...osFormValuesFromRecord(record), offsetValue: '0,00' }), { hadCoordinates: true });
    expect(payload).toMatchObject({
      value: '1500.00',
      offsetValue: '0.00',
      totalValue: '1500',
      latitude: '-23.5',
      finishDate: '2024-06-30',
    });
  });

  it.each([
    ['a coordinate never set stays out', undefined, false, undefined],
    ['a coordinate typed is sent trimmed', ' -46.6 ', false, '-46.6'],
    ['an emptied coordinate of a new order stays out', '', false, undefined],
    ['an emptied coordinate of a record that had one is sent empty', '', true, ''],
  ])('%s', (_case, longitude, hadCoordinates, sent) => {
    const values = { ...osFormValuesFromRecord(record), offsetValue: '0,00', longitude };
    const payload = osPayloadFromValues(parse(values), { hadCoordinates });
    expect(payload.longitude).toBe(sent);
    expect('longitude' in payload).toBe(sent !== undefined);
  });
});
