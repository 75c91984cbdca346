// An account as a working appraiser's looks after some weeks: orders in every column of the board,
// deadlines in each state (so cards and rows are tinted and the dashboard has alerts), the
// default typologies and one of the user's own in a dark colour, long addresses with coordinates,
// phones, and a route. The main screens then show every kind of text they can.
import assert from 'node:assert/strict';
import { callApi } from './server.mjs';
import { apiOrder } from './session.mjs';

/** The office's calendar day (the server counts deadlines at UTC-03:00) moved by `days`. */
export function officeDay(days) {
  return new Date(Date.now() - 3 * 3600e3 + days * 86400e3).toISOString().slice(0, 10);
}

const STREETS = [
  ['Avenida Presidente Juscelino Kubitschek de Oliveira', 'Funcionários', 'Belo Horizonte', 'MG', '-19.9386', '-43.9312'],
  ['Rua dos Inconfidentes', 'Savassi', 'Belo Horizonte', 'MG', '-19.9367', '-43.9345'],
  ['Avenida Brigadeiro Faria Lima', 'Jardim Paulistano', 'São José dos Campos', 'SP', '-23.1791', '-45.8872'],
  ['Rua Padre Eustáquio', 'Carlos Prates', 'Belo Horizonte', 'MG', '-19.9120', '-43.9620'],
];

// [status, days to the deadline, typology]: alerts (deadline within three days or past) in
// several columns, closed orders, and plain ones.
const PLAN = [
  ['Recebida', -3, 1],
  ['Recebida', 0, 2],
  ['Recebida', 2, 3],
  ['Recebida', 30, 1],
  ['Em Andamento', 1, 'own'],
  ['Em Andamento', 3, 2],
  ['Em Andamento', 40, 1],
  ['Pausada', 25, 3],
  ['Vencida', -5, 1],
  ['Assinatura Pendente', 20, 2],
  ['Assinatura Pendente', -1, 1],
  ['Concluída', 15, 1],
  ['Concluída', 10, 'own'],
  ['Cancelada', 12, 2],
];

/** Fills `account` with the plan above; answers the orders made and the route's id. */
export async function seedShowcase(server, account) {
  const own = await callApi(server, 'POST', '/typologies', {
    token: account.token,
    body: { code: 'V120', name: 'Vistoria de obra', deadlineDays: 10, colorHex: '#1E3A8A' },
  });
  assert.equal(own.status, 201, JSON.stringify(own.body));
  const orders = [];
  for (const [i, [status, days, typology]] of PLAN.entries()) {
    const [street, neighborhood, city, state, latitude, longitude] = STREETS[i % STREETS.length];
    const n = String(i + 1).padStart(2, '0');
    const os = await apiOrder(server, account, {
      identifierNumber: `8041.2024.00${n}`,
      number: `2024/03-0${n}`,
      typologyId: typology === 'own' ? own.body.data.id : typology,
      customer: `Cliente Número ${i + 1} da Silva Albuquerque`,
      customerPhone: i % 3 === 0 ? '(31) 99876-5432' : undefined,
      property: `Apartamento ${100 + i}, bloco B`,
      value: i === 0 ? '125000.00' : '12500.00',
      offsetValue: '1250.50',
      receiveDate: officeDay(-20),
      deadline: officeDay(days),
      customerAddress: { addressLine1: street, number: '12345', neighborhood, city, state, zipCode: '30130-009', latitude, longitude },
    });
    if (status !== 'Recebida') {
      const moved = await callApi(server, 'PATCH', `/os/${os.id}/status`, { token: account.token, body: { status } });
      assert.equal(moved.status, 200, JSON.stringify(moved.body));
    }
    orders.push({ ...os, status });
  }
  const route = await callApi(server, 'POST', '/routes', {
    token: account.token,
    body: {
      startDate: officeDay(7),
      startTime: '08:00',
      endTime: '18:00',
      visitDurationMinutes: 30,
      useUserAddress: false,
      serviceOrderIds: [orders[3].id, orders[6].id],
      optimizedOrder: false,
    },
  });
  assert.equal(route.status, 201, JSON.stringify(route.body));
  return { orders, routeId: route.body.data.id };
}
