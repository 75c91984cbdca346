import { describe, expect, it } from 'vitest';
import { csvCell, decimalComma, invoicingCsv } from './csv';

describe('CSV cells', () => {
  it.each([
    ['plain', 'Rua A', 'Rua A'],
    ['separator', 'a;b', '"a;b"'],
    ['quote', 'o "x"', '"o ""x"""'],
    ['line break', 'a\nb', '"a\nb"'],
    ['formula', '=SUM(A1)', "'=SUM(A1)"],
    ['formula and separator', '=1;2', `"'=1;2"`],
    ['missing', undefined, ''],
  ])('%s', (_name, value, cell) => {
    expect(csvCell(value)).toBe(cell);
  });

  it.each([
    [35000, '350,00'],
    [123456789, '1234567,89'],
    [5, '0,05'],
    [-1550, '-15,50'],
  ])('%i centavos read %s', (cents, text) => {
    expect(decimalComma(cents)).toBe(text);
  });
});

describe('invoicing CSV', () => {
  it('starts with a byte-order mark and holds a header and one line per row, every column', () => {
    const csv = invoicingCsv([
      {
        os: {
          id: 1,
          identifierNumber: 'OS-1',
          number: '0815',
          customer: 'Silva; Filhos',
          contact: { phone: '11987654321' },
          customerAddress: {
            addressLine1: 'Rua A',
            number: '10',
            neighborhood: 'Centro',
            city: 'São Paulo',
            state: 'SP',
            zipCode: '01001-000',
          },
          isInvoiced: true,
        },
        totalCents: 35000,
        text: 'PRESTAÇÃO DE 2 SERVIÇOS',
      },
      { os: { id: 2 }, totalCents: 0, text: 'T' },
    ]);
    expect(csv.startsWith('\uFEFF')).toBe(true);
    expect(csv.slice(1).split('\r\n')).toEqual([
      'Código;Número;Cliente;Telefone;Rua;Número;Bairro;Município;UF;CEP;Valor Total;Texto Pronto;Faturada',
      'OS-1;0815;"Silva; Filhos";11987654321;Rua A;10;Centro;São Paulo;SP;01001-000;350,00;PRESTAÇÃO DE 2 SERVIÇOS;Sim',
      ';;;;;;;;;;0,00;T;Não',
      '',
    ]);
  });
});
