import { describe, expect, it, vi } from 'vitest';
import { fakeFetch, jsonResponse } from '../api/fakeFetch.test-support';
import { serviceOrderService as svc } from './serviceOrderService';

function answering(body: unknown, status = 200) {
  const fake = fakeFetch(() => jsonResponse(status, body));
  vi.stubGlobal('fetch', fake.fetch);
  return fake.calls;
}

describe('service-order calls', () => {
  it.each([
    ['getAll without filter', () => svc.getAll(), 'GET', '/api/os', '', undefined],
    [
      'getAll with a filter',
      () => svc.getAll({ status: ['Em Andamento', 'Concluída'], typologyId: 0 }),
      'GET',
      '/api/os',
      '?status=Em+Andamento&status=Conclu%C3%ADda&typologyId=0',
      undefined,
    ],
    ['getById', () => svc.getById(5), 'GET', '/api/os/5', '', undefined],
    ['create', () => svc.create({ customer: 'Ana' }), 'POST', '/api/os', '', { customer: 'Ana' }],
    ['update with only folderPath', () => svc.update(5, { folderPath: '/os/5' }), 'PUT', '/api/os/5', '', { folderPath: '/os/5' }],
    ['delete', () => svc.delete(5), 'DELETE', '/api/os/5', '', undefined],
    ['updateStatus', () => svc.updateStatus(5, 'Pausada'), 'PATCH', '/api/os/5/status', '', { status: 'Pausada' }],
    [
      'importFromContent',
      () => svc.importFromContent('texto', 'copy_paste'),
      'POST',
      '/api/os/import',
      '',
      { content: 'texto', sourceType: 'copy_paste' },
    ],
    [
      'importFromFiles without a source type',
      () => svc.importFromFiles([{ filename: 'a.txt', content: 'x' }]),
      'POST',
      '/api/os/import/files',
      '',
      { files: [{ filename: 'a.txt', content: 'x' }], sourceType: 'multi_file' },
    ],
    [
      'importFromFiles with one',
      () => svc.importFromFiles([], 'file_import'),
      'POST',
      '/api/os/import/files',
      '',
      { files: [], sourceType: 'file_import' },
    ],
    ['pauseDeadline', () => svc.pauseDeadline(5), 'POST', '/api/os/5/pause-deadline', '', {}],
    ['resumeDeadline', () => svc.resumeDeadline(5), 'POST', '/api/os/5/resume-deadline', '', {}],
    ['addExpense', () => svc.addExpense(5, { amount: '10.00' }), 'POST', '/api/os/5/expenses', '', { amount: '10.00' }],
  ])('%s', async (_case, call, method, path, search, body) => {
    const calls = answering({ data: [] });
    await call();
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatchObject({ method, path, body });
    expect(new URL(calls[0]!.url).search).toBe(search);
  });

  it.each([
    ['an enveloped list', { data: [{ id: 1 }] }, [{ id: 1 }]],
    ['a bare list', [{ id: 2 }], [{ id: 2 }]],
  ])('getAll reads %s', async (_case, body, list) => {
    answering(body);
    await expect(svc.getAll()).resolves.toEqual(list);
  });

  it('passes the server’s failure on untouched', async () => {
    answering({ message: 'OS não encontrada' }, 404);
    await expect(svc.getById(77)).rejects.toMatchObject({ name: 'HTTP_404', message: 'OS não encontrada', status: 404 });
  });
});
