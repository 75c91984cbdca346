import { describe, expect, it } from 'vitest';
import { contractClause, currentUtcMonth, invoiceText, listedRows, monthOptions, noDataText } from './invoiceRules';
import type { InvoicingOrder } from './types';

const NBSP = '\u00A0';

describe('contract clause', () => {
  it.each([
    ['4321/2023', ' CONFORME O CONTRATO N.\u00BA 4321/2025'],
    ['4321', ' CONFORME O CONTRATO N.\u00BA 4321/2025'],
    ['4321/23', ' CONFORME O CONTRATO N.\u00BA 4321/23/2025'],
    ['4321/20234', ' CONFORME O CONTRATO N.\u00BA 4321/20234/2025'],
    ['/2023', ''],
    ['', ''],
    [null, ''],
    [undefined, ''],
  ])('%s', (contract, clause) => {
    expect(contractClause(contract, 2025)).toBe(clause);
  });
});

describe('invoice text', () => {
  it.each([
    [
      'one row',
      { count: 1, contractNumber: '4321/2023', currentYear: 2025, number: '0815', totalCents: 35000 },
      `PRESTAÇÃO DE 1 SERVIÇO DE ENGENHARIA À CAIXA CONFORME O CONTRATO N.\u00BA 4321/2025 - NACIONAL / ORDEM DE SERVIÇO N\u00B0 0815 - VALOR OS + DESLOCAMENTO: R$${NBSP}350,00`,
    ],
    [
      'two rows, no contract',
      { count: 2, contractNumber: null, currentYear: 2025, number: '77', totalCents: 123456 },
      `PRESTAÇÃO DE 2 SERVIÇOS DE ENGENHARIA À CAIXA - NACIONAL / ORDEM DE SERVIÇO N\u00B0 77 - VALOR OS + DESLOCAMENTO: R$${NBSP}1.234,56`,
    ],
    [
      'no number: two spaces',
      { count: 3, contractNumber: '/2023', currentYear: 2025, number: undefined, totalCents: 0 },
      `PRESTAÇÃO DE 3 SERVIÇOS DE ENGENHARIA À CAIXA - NACIONAL / ORDEM DE SERVIÇO N\u00B0  - VALOR OS + DESLOCAMENTO: R$${NBSP}0,00`,
    ],
  ])('%s', (_name, input, text) => {
    expect(invoiceText(input)).toBe(text);
  });
});

describe('listed rows', () => {
  const orders: InvoicingOrder[] = [
    { id: 1, identifierNumber: 'OS-ABC', customer: 'Maria Souza', finishDate: '2025-03-05' },
    { id: 2, identifierNumber: 'X-2', customer: 'João Abc', finishDate: '2025-03-31T23:00:00.000Z' },
    { id: 3, identifierNumber: 'X-3', customer: 'Ana', finishDate: '2025-04-01' },
    { id: 4, identifierNumber: 'X-4', customer: 'Rui', finishDate: null },
    { id: 5, identifierNumber: null, customer: null, finishDate: '2025-03-10' },
  ];
  it.each([
    ['the month alone, in list order', '', [1, 2, 5]],
    ['identifier or customer, ignoring case', 'abc', [1, 2]],
    ['customer only', 'MARIA', [1]],
    ['nothing matches', 'zzz', []],
  ])('%s', (_name, search, ids) => {
    expect(listedRows(orders, '2025-03', search).map((o) => o.id)).toEqual(ids);
  });
});

describe('months', () => {
  it.each([
    ['5 January: December of the year before comes second', new Date(2026, 0, 5, 9), ['2026-01', '2025-12', '2025-11'], '2025-02'],
    ['mid-June: the past eleven months reach back into last year', new Date(2025, 5, 15, 12), ['2025-06', '2025-05', '2025-04'], '2024-07'],
    ['31 December: the whole year, December first', new Date(2025, 11, 31, 23, 59), ['2025-12', '2025-11', '2025-10'], '2025-01'],
  ])('offers the last twelve months, the current first (%s)', (_, now, first, last) => {
    const months = monthOptions(now);
    expect(months).toHaveLength(12);
    expect(new Set(months).size).toBe(12);
    expect(months.slice(0, 3)).toEqual(first);
    expect(months[11]).toBe(last);
  });

  it('opens on the UTC month: the evening of a last day behind UTC is already the next month', () => {
    expect(currentUtcMonth(new Date('2025-03-31T23:30:00-03:00'))).toBe('2025-04');
    expect(currentUtcMonth(new Date('2025-03-31T20:59:00-03:00'))).toBe('2025-03');
  });

  it('names the month in the no-data text', () => {
    expect(noDataText('2025-03')).toBe('Nenhum dado encontrado para Mar/2025.');
  });
});
