import { describe, expect, it, vi } from 'vitest';
import { fakeFetch, jsonResponse } from '../shell/api/fakeFetch.test-support';
import { typologyLists } from './typologyLists';

function answering(body: unknown, status = 200) {
  const fake = fakeFetch(() => jsonResponse(status, body));
  vi.stubGlobal('fetch', fake.fetch);
  return fake.calls;
}

describe('typology lists of the service-order screens', () => {
  it.each([
    ['the filter list asks for all', () => typologyLists.getForFiltering(), 'GET', '/api/typologies', '?all=true', undefined],
    ['the list for choosing', () => typologyLists.getForChoosing(), 'GET', '/api/typologies/user', '', undefined],
  ])('%s', async (_case, call, method, path, search, body) => {
    const calls = answering({ data: [] });
    await call();
    expect(calls[0]).toMatchObject({ method, path, body });
    expect(new URL(calls[0]!.url).search).toBe(search);
  });
});
