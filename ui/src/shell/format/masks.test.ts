import { describe, expect, it } from 'vitest';
import { maskCep, maskCnpj, maskCpf, maskCpfCnpj, maskMoney, maskMoneyEdit, maskPhone, moneyToDecimal, PHONE_PLACEHOLDER } from './masks';

type Case = [input: string, expected: string];

describe.each<[string, (text: string) => string, Case[]]>([
  [
    'maskPhone',
    maskPhone,
    [
      ['', ''],
      ['1', '1'],
      ['11', '11'],
      ['119', '11 9'],
      ['1198765', '11 98765'],
      ['11987654', '11 98765-4'],
      ['1187654321', '11 87654-321'],
      ['11987654321', '11 98765-4321'],
      ['(11) 98765-4321', '11 98765-4321'],
      ['11 98765-4321', '11 98765-4321'], // re-masking its own output changes nothing
      ['119876543210', '119876543210'], // 12 digits: as typed
      ['+55 11 98765-4321', '+55 11 98765-4321'],
    ],
  ],
  [
    'maskCep',
    maskCep,
    [
      ['', ''],
      ['12345', '12345'],
      ['123456', '12345-6'],
      ['12345678', '12345-678'],
      ['12.345-678', '12345-678'],
      ['123456789', '123456789'],
      ['12345-6789', '12345-6789'],
      ['abc', ''],
    ],
  ],
  [
    'maskCpf',
    maskCpf,
    [
      ['123', '123'],
      ['1234', '123.4'],
      ['123456', '123.456'],
      ['1234567', '123.456.7'],
      ['123456789', '123.456.789'],
      ['1234567890', '123.456.789-0'],
      ['12345678901', '123.456.789-01'],
      ['123.456.789-01', '123.456.789-01'],
      ['123456789012', '123456789012'],
    ],
  ],
  [
    'maskCnpj',
    maskCnpj,
    [
      ['12', '12'],
      ['123', '12.3'],
      ['12345', '12.345'],
      ['123456', '12.345.6'],
      ['12345678', '12.345.678'],
      ['123456780', '12.345.678/0'],
      ['1234567800019', '12.345.678/00019'],
      ['12345678000195', '12.345.678/0001-95'],
      ['12.345.678/0001-95', '12.345.678/0001-95'],
      ['123456780001950', '123456780001950'],
    ],
  ],
  [
    // A customer's document: CPF up to 11 digits, CNPJ beyond, as the digits grow or shrink.
    'maskCpfCnpj',
    maskCpfCnpj,
    [
      ['123456789', '123.456.789'],
      ['12345678901', '123.456.789-01'],
      ['123.456.789-012', '12.345.678/9012'],
      ['12345678000195', '12.345.678/0001-95'],
      ['12.345.678/0001-9', '12.345.678/00019'],
      ['12.345.678/901', '123.456.789-01'], // erased back to 11 digits: a CPF again
    ],
  ],
  [
    'maskMoney',
    maskMoney,
    [
      ['', ''],
      ['R$ ', ''],
      ['abc', ''],
      ['1', '0,01'],
      ['12', '0,12'],
      ['123', '1,23'],
      ['1234', '12,34'],
      ['12345', '123,45'],
      ['123456', '1.234,56'],
      ['0,001', '0,01'], // leading zeros of a re-typed amount are dropped
      ['1.234,567', '12.345,67'], // a digit typed at the end shifts the amount left
      ['1.234,5', '123,45'], // a digit erased shifts it right
      ['000', '0,00'],
      ['123456789012345678901', '1.234.567.890.123.456.789,01'], // no floating-point rounding
    ],
  ],
])('%s', (_name, mask, cases) => {
  it.each(cases)('%j gives %j', (input, expected) => {
    expect(mask(input)).toBe(expected);
  });
});

describe('maskMoneyEdit', () => {
  it.each<[string, boolean, string]>([
    ['0,0', true, ''], // backspace on 0,01: the field empties instead of refilling with 0,00
    ['0,00', true, ''],
    ['', true, ''],
    ['0,1', true, '0,01'], // an amount left stays
    ['12,3', true, '1,23'],
    ['0,001', false, '0,01'],
    ['0', false, '0,00'], // typing, the mask as ever
  ])('%j (erasing %s) gives %j', (text, erasing, expected) => {
    expect(maskMoneyEdit(text, erasing)).toBe(expected);
  });
});

describe('the phone placeholder', () => {
  it('is what the phone mask makes of a full number', () => {
    expect(maskPhone(PHONE_PLACEHOLDER.replace(/\D/g, ''))).toBe(PHONE_PLACEHOLDER);
  });
});

describe('moneyToDecimal', () => {
  it.each<Case>([
    ['', ''],
    ['0,01', '0.01'],
    ['1.234,56', '1234.56'],
    ['1.234.567,89', '1234567.89'],
    ['350,00', '350.00'],
  ])('%j gives %j', (input, expected) => {
    expect(moneyToDecimal(input)).toBe(expected);
  });

  it('undoes maskMoney for any typed amount', () => {
    for (const digits of ['1', '99', '100', '123456', '100000000']) {
      expect(Number(moneyToDecimal(maskMoney(digits)))).toBe(Number(digits) / 100);
    }
  });
});
