import { describe, expect, it } from 'vitest';
import {
  cutTime,
  formatKm,
  groupRoutes,
  locatingText,
  movedIds,
  osCountLabel,
  pickerCandidates,
  routeStopCount,
  stopAddressLine,
  stopCustomer,
  stopHeading,
} from './display';
import { placedStopCount, routeMapLines, routeMapPoints } from './mapPoints';
import { messageOffered } from './statuses';
import type { PickerOrder, Route, RouteStop } from './types';

describe('route card texts', () => {
  it.each([
    [{ id: 1, osCount: 1 }, '1 OS na rota'],
    [{ id: 1, osCount: 3, routeServiceOrders: [] }, '3 OSs na rota'],
    [{ id: 1, routeServiceOrders: [{}, {}] }, '2 OSs na rota'],
    [{ id: 1 }, '0 OSs na rota'],
  ])('%o counts as %s', (route, text) => {
    expect(osCountLabel(routeStopCount(route as Route))).toBe(text);
  });

  it.each([
    [12.345, '12.3 km'],
    ['7', '7.0 km'],
    [null, null],
    ['', null],
  ])('distance %s', (value, text) => {
    expect(formatKm(value)).toBe(text);
  });

  it.each([
    ['08:00:00', '08:00'],
    ['18:30', '18:30'],
    [null, ''],
  ])('time %s', (value, text) => {
    expect(cutTime(value)).toBe(text);
  });

  it('groups by status keeping the list order', () => {
    const routes = ['Confirmada', 'Rascunho', 'Em Andamento', 'Planejada', 'Concluída', 'Outra'].map((status, i) => ({
      id: i + 1,
      status,
    }));
    const g = groupRoutes(routes);
    expect([g.waiting, g.confirmed, g.others].map((list) => list.map((r) => r.id))).toEqual([[2, 4], [1], [3, 5, 6]]);
  });
});

describe('stop rows', () => {
  it('reads the nested order first, then the stop', () => {
    const stop: RouteStop = {
      serviceOrderId: 9,
      customer: 'Plano',
      customerName: 'Nome',
      serviceOrder: { customer: '', identifierNumber: 'X-1' },
    };
    expect(stopHeading(stop)).toBe('X-1');
    expect(stopCustomer(stop)).toBe('Plano');
    expect(stopCustomer({ serviceOrderId: 9, customerName: 'Só o nome', serviceOrder: {} })).toBe('Só o nome');
    expect(stopHeading({ serviceOrderId: 9 })).toBe('#9');
  });

  it('address from the order, else the cache, else none', () => {
    expect(
      stopAddressLine({ serviceOrder: { customerAddress: { addressLine1: 'Rua A', number: '', neighborhood: 'Sé' } } }, undefined),
    ).toBe('Rua A, Sé');
    expect(stopAddressLine({ serviceOrder: {} }, { addressLine1: 'Rua B', number: '2' })).toBe('Rua B, 2');
    expect(stopAddressLine({}, undefined)).toBe('Endereço não disponível');
  });

  const stops = [1, 2, 3].map((id) => ({ serviceOrderId: id * 10 }));
  it.each([
    [1, -1, [20, 10, 30]],
    [1, 1, [10, 30, 20]],
    [0, -1, null],
    [2, 1, null],
  ] as const)('moving stop %i by %i', (index, direction, ids) => {
    expect(movedIds(stops, index, direction)).toEqual(ids);
  });
});

describe('service-order picker', () => {
  const routes: Route[] = [
    { id: 1, status: 'Planejada' },
    { id: 2, status: 'Concluída' },
    { id: 3, status: 'Cancelada' },
  ];
  const order = (id: number, fields: Partial<PickerOrder> = {}): PickerOrder => ({
    id,
    number: `N${id}`,
    customer: `Cliente ${id}`,
    status: 'Agendada',
    latitude: '-23.5',
    ...fields,
  });
  const orders = [
    order(1),
    order(2, { latitude: null, customerAddress: { longitude: '-46.6' } }),
    order(3, { latitude: '' }),
    order(4, { status: 'Cancelada' }),
    order(5, { routeId: 1 }),
    order(6, { routeId: 2 }),
    order(7, { routeId: 3 }),
    order(8, { identifierNumber: 'ABC-77' }),
    order(9, { routeId: 99 }),
  ];
  const ids = (input: Partial<Parameters<typeof pickerCandidates>[0]>) =>
    pickerCandidates({ orders, routes, search: '', selectedIds: [], ...input }).candidates.map((o) => o.id);

  it('offers only routable orders that sit on no active route', () => {
    expect(ids({})).toEqual([1, 2, 6, 7, 8, 9]);
    expect(pickerCandidates({ orders, routes, search: '', selectedIds: [] }).withoutCoordinates).toBe(1);
  });

  it('leaves out the chosen ones and those of the current route', () => {
    expect(ids({ selectedIds: [1, 2], currentRouteId: 2 })).toEqual([7, 8, 9]);
  });

  it.each([
    ['cliente 8', [8]],
    ['abc-7', [8]],
    ['N9', [9]],
  ])('search %s', (search, expected) => {
    expect(ids({ search })).toEqual(expected);
  });
});

describe('route map', () => {
  const route: Route = {
    id: 1,
    startAddress: { latitude: '-23.5', longitude: '-46.6' },
    routeServiceOrders: [
      { sequence: 1, latitude: '-23.6', longitude: '-46.7', customer: '<b>Ana</b>' },
      { sequence: 0, latitude: null, longitude: null, customer: 'Sem lugar' },
      { latitude: '-23.7', longitude: '-46.8', identifierNumber: 'X-2' },
    ],
  };

  it('a start and two stops: Partida blue, then orange, then green', () => {
    expect(routeMapPoints(route).map((p) => [p.label, p.color])).toEqual([
      ['Partida', '#3B82F6'],
      ['1. <b>Ana</b>', '#F97316'],
      ['2. X-2', '#22C55E'],
    ]);
  });

  it('no coordinates at all gives no point; a single point is blue', () => {
    expect(routeMapPoints({ id: 2, startAddress: { addressLine1: 'Rua' }, routeServiceOrders: [{ customer: 'A' }] })).toEqual([]);
    expect(routeMapPoints({ id: 3, routeServiceOrders: [{ latitude: '1', longitude: '2', customer: 'A' }] })[0]!.color).toBe('#3B82F6');
  });

  it('draws the road under a lighter dashed line, or the dashed line alone', () => {
    const points = routeMapPoints(route);
    const withRoad = routeMapLines(
      {
        ...route,
        routeGeometry: {
          coordinates: [
            [-46.6, -23.5],
            [-46.8, -23.7],
          ],
        },
      },
      points,
    );
    expect(withRoad).toEqual([
      {
        positions: [
          [-23.5, -46.6],
          [-23.7, -46.8],
        ],
        color: '#22C55E',
        weight: 5,
        opacity: 0.9,
      },
      expect.objectContaining({ color: '#3B82F6', weight: 3, opacity: 0.5, dashArray: '10, 10' }),
    ]);
    expect(routeMapLines(route, points)).toEqual([
      expect.objectContaining({ color: '#3B82F6', weight: 4, opacity: 0.8, dashArray: '10, 10' }),
    ]);
    expect(routeMapLines(route, points.slice(0, 1))).toEqual([]);
  });
});

describe('locating orders and the map while planning', () => {
  it.each([
    [undefined, null],
    [{ pending: 0, done: 120, total: 120 }, null],
    [{ pending: 83, done: 37, total: 120 }, 'Localizando 37 de 120 OS…'],
    // A total older than what is pending never reads "of fewer".
    [{ pending: 5, done: 2, total: 3 }, 'Localizando 2 de 7 OS…'],
  ])('progress %o reads %s', (progress, text) => {
    expect(locatingText(progress)).toBe(text);
  });

  it.each([
    ['Rascunho', true],
    ['Planejada', true],
    ['Confirmada', false],
    ['Concluída', false],
    [undefined, false],
  ])('the visit message is offered on a %s route: %s', (status, offered) => {
    expect(messageOffered(status)).toBe(offered);
  });

  it('counts placed stops apart from the start, from the stop or its nested order', () => {
    const start = { addressLine1: 'Av. Amazonas', latitude: '-19.917', longitude: '-43.945' };
    expect(placedStopCount({ id: 1, startAddress: start, routeServiceOrders: [{ serviceOrderId: 5 }] } as Route)).toBe(0);
    expect(
      placedStopCount({
        id: 1,
        startAddress: start,
        routeServiceOrders: [
          { serviceOrderId: 5, serviceOrder: { id: 5, latitude: '-19.92', longitude: '-43.94' } },
          { serviceOrderId: 6, latitude: '-19.93', longitude: '-43.93' },
          { serviceOrderId: 7 },
        ],
      } as Route),
    ).toBe(2);
  });
});
