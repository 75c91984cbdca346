import { describe, expect, it } from 'vitest';
import { BRAZILIAN_STATES, formatBRL, monthLabel } from './format';

const NBSP = '\u00a0';

describe('formatBRL', () => {
  it.each<[number | string | null | undefined, string]>([
    [1234.5, 'R$ 1.234,50'],
    ['350.00', 'R$ 350,00'],
    ['1500.00', 'R$ 1.500,00'],
    [0, 'R$ 0,00'],
    ['0', 'R$ 0,00'],
    [0.005, 'R$ 0,01'],
    [1234567.891, 'R$ 1.234.567,89'],
    [-1234.5, '-R$ 1.234,50'],
    ['-80.5', '-R$ 80,50'],
    [-0, 'R$ 0,00'],
    [' 12.3 ', 'R$ 12,30'],
    // Absent or unreadable amounts read as zero instead of "R$ NaN".
    ['', 'R$ 0,00'],
    [null, 'R$ 0,00'],
    [undefined, 'R$ 0,00'],
    ['abc', 'R$ 0,00'],
    [Number.NaN, 'R$ 0,00'],
  ])('%j reads %j', (value, expected) => {
    expect(formatBRL(value)).toBe(expected.replace('R$ ', `R$${NBSP}`));
  });

  it('puts a non-breaking space after "R$"', () => {
    expect(formatBRL('350.00')).toBe('R$\u00a0350,00');
  });
});

describe('monthLabel', () => {
  it.each([
    ['2025-01', 'Jan/2025'],
    ['2025-03', 'Mar/2025'],
    ['2024-05', 'Mai/2024'],
    ['2024-08', 'Ago/2024'],
    ['2024-09', 'Set/2024'],
    ['2024-10', 'Out/2024'],
    ['2026-12', 'Dez/2026'],
  ])('%s reads %s', (month, expected) => {
    expect(monthLabel(month)).toBe(expected);
  });

  it.each(['2025-13', '2025-00', '2025-3', '', 'março'])('leaves the non-month %j unchanged', (text) => {
    expect(monthLabel(text)).toBe(text);
  });
});

describe('BRAZILIAN_STATES', () => {
  it('lists the 27 units in the fixed order with unique two-letter codes', () => {
    const codes = BRAZILIAN_STATES.map((s) => s.value);
    expect(codes).toHaveLength(27);
    expect(new Set(codes).size).toBe(27);
    expect(codes.slice(0, 4)).toEqual(['AC', 'AL', 'AP', 'AM']);
    expect(codes.slice(-3)).toEqual(['SP', 'SE', 'TO']);
    expect(BRAZILIAN_STATES.find((s) => s.value === 'DF')?.label).toBe('Distrito Federal');
    expect(BRAZILIAN_STATES.find((s) => s.value === 'PI')?.label).toBe('Piauí');
  });
});
