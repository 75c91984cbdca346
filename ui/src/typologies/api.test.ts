import { describe, expect, it, vi } from 'vitest';
import { fakeFetch, jsonResponse } from '../shell/api/fakeFetch.test-support';
import { typologyService } from './api';

function answering(body: unknown, status = 200) {
  const fake = fakeFetch(() => jsonResponse(status, body));
  vi.stubGlobal('fetch', fake.fetch);
  return fake.calls;
}

describe('typology calls', () => {
  const values = { code: 'A1', name: 'N', description: '', deadlineDays: 5, colorHex: '#000000' };
  it.each([
    [
      'the management list sends an empty search',
      () => typologyService.getAll({ search: '' }),
      'GET',
      '/api/typologies',
      '?search=',
      undefined,
    ],
    ['the filter list asks for all', () => typologyService.getAll({ all: true }), 'GET', '/api/typologies', '?all=true', undefined],
    ['create', () => typologyService.create(values), 'POST', '/api/typologies', '', values],
    ['update', () => typologyService.update(8, values), 'PUT', '/api/typologies/8', '', values],
    ['delete', () => typologyService.delete(8), 'DELETE', '/api/typologies/8', '', undefined],
  ])('%s', async (_case, call, method, path, search, body) => {
    const calls = answering({ data: [] });
    await call();
    expect(calls[0]).toMatchObject({ method, path, body });
    expect(new URL(calls[0]!.url).search).toBe(search);
  });
});
