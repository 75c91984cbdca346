import { describe, expect, it } from 'vitest';
import { parseMarks, readMarks, researchSheetRows, toggleMark, writeMarks, RESEARCH_SHEETS_KEY } from './researchSheets';

describe('research-sheet rows', () => {
  const orders = [
    { id: 1, identifierNumber: 'OS-1', customer: 'Maria', typology: { code: 'B437', colorHex: '#EA580C' } },
    { id: 2, identifierNumber: 'OS-2', customer: 'João', typology: { code: 'C100' } },
    { id: 3, identifierNumber: 'OS-3', customer: 'Ana' },
    { id: 4, identifierNumber: 'OS-4', customer: 'Rui', typology: { code: 'A413' } },
    // The user's own version of a default shows its code.
    { id: 5, identifierNumber: 'OS-5', customer: 'Bia', typology: { code: 'B438' }, userTypology: { code: 'X1' } },
    { id: 6, identifierNumber: 'OS-6', customer: 'Lia', typology: { code: 'C1' }, userTypology: { code: 'B438' } },
  ];
  it.each([
    ['every research-sheet typology, in list order', '', [1, 4, 6]],
    ['customer ignoring case', 'MARIA', [1]],
    ['identifier', 'os-4', [4]],
    ['an order of another typology never', 'joão', []],
  ])('%s', (_name, search, ids) => {
    expect(researchSheetRows(orders, search).map((o) => o.id)).toEqual(ids);
  });
});

describe('research-sheet marks', () => {
  it.each([
    [null, []],
    ['{}', []],
    ['abc', []],
    ['[{"osId":3,"dataFornecida":"2025-03-07T14:05:09.123Z"}]', [{ osId: 3, dataFornecida: '2025-03-07T14:05:09.123Z' }]],
  ])('stored %s reads as its marks', (stored, marks) => {
    expect(parseMarks(stored)).toEqual(marks);
  });

  it('ticking appends the id and the moment; unticking removes every element of the id', () => {
    const now = new Date('2025-03-07T14:05:09.123Z');
    const ticked = toggleMark(parseMarks('abc'), 7, now);
    expect(ticked).toEqual([{ osId: 7, dataFornecida: '2025-03-07T14:05:09.123Z' }]);
    const twice = [...ticked, { osId: 8, dataFornecida: 'x' }, { osId: 7, dataFornecida: 'y' }];
    expect(toggleMark(twice, 7, now)).toEqual([{ osId: 8, dataFornecida: 'x' }]);
    expect(JSON.stringify(toggleMark(ticked, 7, now))).toBe('[]');
  });

  it('an invalid stored value is overwritten by the next write', () => {
    const store = new Map<string, string>([[RESEARCH_SHEETS_KEY, '{}']]);
    const storage = { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => void store.set(k, v) };
    writeMarks(storage, toggleMark(readMarks(storage), 2, new Date('2025-01-01T00:00:00.000Z')));
    expect(store.get(RESEARCH_SHEETS_KEY)).toBe('[{"osId":2,"dataFornecida":"2025-01-01T00:00:00.000Z"}]');
  });
});
