import { describe, expect, it } from 'vitest';
import { osListPath } from '.';
import type { OSFilters } from './serviceOrder';

describe('query string of the filter record', () => {
  it.each<[string, OSFilters, string]>([
    ['no field set gives the bare path', {}, '/os'],
    ['empty texts are left out', { referenceMonth: '', search: '', dateFrom: '', dateTo: '' }, '/os'],
    ['typologyId 0 is still sent', { typologyId: 0 }, '/os?typologyId=0'],
    ['a space travels as a plus sign', { status: 'Em Andamento' }, '/os?status=Em+Andamento'],
    ['accents travel as UTF-8 escapes', { status: 'Concluída' }, '/os?status=Conclu%C3%ADda'],
    ['two statuses give two pairs', { status: ['Recebida', 'Assinatura Pendente'] }, '/os?status=Recebida&status=Assinatura+Pendente'],
    [
      'pairs follow the fixed order, not the record’s',
      { dateTo: '2024-02-01', search: 'Rua & Cia', referenceMonth: '2024-01', typologyId: 3, dateFrom: '2024-01-01', status: 'Pausada' },
      '/os?status=Pausada&typologyId=3&referenceMonth=2024-01&search=Rua+%26+Cia&dateFrom=2024-01-01&dateTo=2024-02-01',
    ],
    ['reserved characters are escaped', { search: 'a=b?c/d+e' }, '/os?search=a%3Db%3Fc%2Fd%2Be'],
  ])('%s', (_case, filters, path) => {
    expect(osListPath(filters)).toBe(path);
  });
});
