import { describe, expect, it } from 'vitest';
import { EMPTY_TYPOLOGY, typologySchema } from './schema';

function firstIssues(values: unknown): Record<string, string> {
  const result = typologySchema.safeParse(values);
  const issues: Record<string, string> = {};
  if (!result.success) for (const i of result.error.issues) issues[i.path.join('.')] ??= i.message;
  return issues;
}

const valid = { ...EMPTY_TYPOLOGY, code: 'A413', name: 'Vistoria' };

describe('typology form validation', () => {
  it.each([
    ['the defaults with a code and name', {}, {}],
    ['a colour in mixed case', { colorHex: '#1a2B3c' }, {}],
    ['an empty colour', { colorHex: '' }, {}],
    ['a code of 20 characters', { code: 'X'.repeat(20) }, {}],
    ['a name of 120 characters', { name: 'N'.repeat(120) }, {}],
    ['an empty code', { code: '' }, { code: 'Código é obrigatório' }],
    ['a code of 21 characters', { code: 'X'.repeat(21) }, { code: 'Máximo 20 caracteres' }],
    ['an empty name', { name: '' }, { name: 'Nome é obrigatório' }],
    ['a name of 121 characters', { name: 'N'.repeat(121) }, { name: 'Máximo 120 caracteres' }],
    ['a deadline of 0 days', { deadlineDays: 0 }, { deadlineDays: 'Prazo deve ser um número positivo' }],
    ['a negative deadline', { deadlineDays: -3 }, { deadlineDays: 'Prazo deve ser um número positivo' }],
    ['a fractional deadline', { deadlineDays: 1.5 }, { deadlineDays: 'Invalid input' }],
    ['an empty deadline', { deadlineDays: Number.NaN }, { deadlineDays: 'Invalid input' }],
    ['a colour of five digits', { colorHex: '#12345' }, { colorHex: 'Cor deve estar no formato #RRGGBB' }],
    ['a colour without "#"', { colorHex: '123456' }, { colorHex: 'Cor deve estar no formato #RRGGBB' }],
    ['a colour that is not hexadecimal', { colorHex: '#12345G' }, { colorHex: 'Cor deve estar no formato #RRGGBB' }],
  ])('%s', (_case, change, issues) => {
    expect(firstIssues({ ...valid, ...change })).toEqual(issues);
  });
});
