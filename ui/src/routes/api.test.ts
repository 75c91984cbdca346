import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeFetch, jsonResponse } from '../shell/api/fakeFetch.test-support';
import { routeService as svc } from './api';

function answering(body: unknown, status = 200) {
  const fake = fakeFetch(() => jsonResponse(status, body));
  vi.stubGlobal('fetch', fake.fetch);
  return fake.calls;
}

afterEach(() => vi.unstubAllGlobals());

describe('route calls', () => {
  it.each([
    ['getAll', () => svc.getAll(), 'GET', '/api/routes', '', undefined],
    [
      'getAll filtered like the order list',
      () => svc.getAll({ status: ['Planejada', 'Concluída'], typologyId: 0, search: 'a b' }),
      'GET',
      '/api/routes',
      '?status=Planejada&status=Conclu%C3%ADda&typologyId=0&search=a+b',
      undefined,
    ],
    ['getById', () => svc.getById(7), 'GET', '/api/routes/7', '', undefined],
    ['delete', () => svc.delete(7), 'DELETE', '/api/routes/7', '', undefined],
    ['confirmRoute', () => svc.confirmRoute(7), 'POST', '/api/routes/7/confirm', '', {}],
    [
      'confirm a stop sends no flag',
      () => svc.updateServiceOrder(7, 3, { confirmed: true }),
      'PATCH',
      '/api/routes/7/os/3/confirm',
      '',
      {},
    ],
    [
      'unconfirm a stop sends no flag',
      () => svc.updateServiceOrder(7, 3, { confirmed: false }),
      'PATCH',
      '/api/routes/7/os/3/unconfirm',
      '',
      {},
    ],
    ['removeServiceOrder', () => svc.removeServiceOrder(7, 3), 'DELETE', '/api/routes/7/os/3', '', undefined],
    ['addServiceOrder', () => svc.addServiceOrder(7, 3), 'POST', '/api/routes/7/os', '', { serviceOrderId: 3 }],
    [
      'reorderServiceOrders',
      () => svc.reorderServiceOrders(7, [4, 3, 5]),
      'PATCH',
      '/api/routes/7/reorder',
      '',
      { serviceOrderIds: [4, 3, 5] },
    ],
    ['finalizeRoute', () => svc.finalizeRoute(7), 'POST', '/api/routes/7/finalize', '', {}],
    ['addExpense', () => svc.addExpense(7, { name: 'Pedágio' }), 'POST', '/api/routes/7/expenses', '', { name: 'Pedágio' }],
    ['getExpenses', () => svc.getExpenses(7), 'GET', '/api/routes/7/expenses', '', undefined],
  ])('%s', async (_case, call, method, path, search, body) => {
    const calls = answering({ data: [] });
    await call();
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatchObject({ method, path, body });
    expect(new URL(calls[0]!.url).search).toBe(search);
  });

  it('create and update send the payload as given', async () => {
    const payload = {
      startDate: '2025-03-07',
      startTime: '08:00',
      endTime: '18:00',
      visitDurationMinutes: 45,
      vehiclePlate: null,
      routeDescription: null,
      useUserAddress: true,
      serviceOrderIds: [3, 1],
      optimizedOrder: true as const,
    };
    const calls = answering({ data: { data: { id: 9 } } });
    await expect(svc.create(payload)).resolves.toEqual({ id: 9 });
    await svc.update(9, payload);
    expect(calls.map((c) => [c.method, c.path, c.body])).toEqual([
      ['POST', '/api/routes', payload],
      ['PUT', '/api/routes/9', payload],
    ]);
  });

  const route = { id: 1, startDate: '2025-03-07', serviceOrders: [{ id: 4, serviceOrderId: 10 }] };
  it.each([
    ['a bare list', [route]],
    ['a list in data', { data: [route] }],
    ['a list in data.data', { data: { data: [route] } }],
  ])('getAll reads %s the same way', async (_case, body) => {
    answering(body);
    const [read] = await svc.getAll();
    expect(read).toMatchObject({ id: 1, routeDate: '2025-03-07', routeServiceOrders: [{ serviceOrderId: 10 }] });
  });

  it.each([
    ['an object', { data: { total: 3 } }],
    ['null', { data: null }],
  ])('getAll reads %s as no route', async (_case, body) => {
    answering(body);
    await expect(svc.getAll()).resolves.toEqual([]);
  });

  it('getById reads the Portuguese keys of a stop under the English names', async () => {
    answering({
      data: {
        id: 2,
        routeDate: '2025-03-08',
        startDate: '2025-01-01',
        serviceOrders: [
          { id: 50, ordem: 2, confirmada: true, horario_previsto: '09:30', data_prevista: '2025-03-08', service_order_id: 12 },
          { id: 51, serviceOrderId: 13, sequence: 0, ordem: 1, confirmed: false },
        ],
      },
    });
    const read = await svc.getById(2);
    expect(read.routeDate).toBe('2025-03-08');
    // The stop's own id is an alternate of the order's id and comes before service_order_id.
    expect(read.routeServiceOrders![0]).toMatchObject({
      serviceOrderId: 50,
      sequence: 2,
      confirmed: true,
      plannedVisitTime: '09:30',
      plannedVisitDate: '2025-03-08',
    });
    expect(read.routeServiceOrders![0]).not.toHaveProperty('ordem');
    expect(read.routeServiceOrders![1]).toMatchObject({ serviceOrderId: 13, sequence: 1, confirmed: false });
  });

  it('getById without stops gives an empty list', async () => {
    answering({ data: { id: 3 } });
    await expect(svc.getById(3)).resolves.toMatchObject({ id: 3, routeServiceOrders: [] });
  });

  it('a refused call rejects with the server message', async () => {
    answering({ message: 'Confirme todas as OS antes de confirmar a rota' }, 409);
    await expect(svc.confirmRoute(4)).rejects.toThrow('Confirme todas as OS antes de confirmar a rota');
  });
});
