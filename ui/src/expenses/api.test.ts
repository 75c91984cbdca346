import { describe, expect, it, vi } from 'vitest';
import { fakeFetch, jsonResponse } from '../shell/api/fakeFetch.test-support';
import { expenseService as svc } from './api';
import type { ExpensePayload } from './types';

function answering(body: unknown, status = 200) {
  const fake = fakeFetch(() => jsonResponse(status, body));
  vi.stubGlobal('fetch', fake.fetch);
  return fake.calls;
}

const payload: ExpensePayload = {
  name: 'Gasolina',
  description: null,
  categoryId: 1,
  expenseDate: '2025-03-12',
  amountSpent: '45.00',
  currency: 'BRL',
};

describe('expense calls', () => {
  it.each([
    ['getCategories', () => svc.getCategories(), 'GET', '/api/expenses/categories', undefined],
    ['update', () => svc.update(9, payload), 'PUT', '/api/expenses/9', payload],
    ['delete', () => svc.delete(9), 'DELETE', '/api/expenses/9', undefined],
    ['getByOS', () => svc.getByOS(5), 'GET', '/api/os/5/expenses', undefined],
  ])('%s', async (_case, call, method, path, body) => {
    const calls = answering({ data: [] });
    await call();
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatchObject({ method, path, body });
  });

  it.each([
    ['a null payload', { data: null }],
    ['an empty body', ''],
    ['an object', { data: { id: 1 } }],
  ])('the lists answer [] for %s', async (_case, body) => {
    answering(body);
    await expect(svc.getByOS(1)).resolves.toEqual([]);
    await expect(svc.getCategories()).resolves.toEqual([]);
  });

  it('passes the server’s refusal on', async () => {
    answering({ message: 'Despesa não encontrada' }, 404);
    await expect(svc.update(1, payload)).rejects.toMatchObject({ message: 'Despesa não encontrada', status: 404 });
  });
});
