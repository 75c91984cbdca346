// One user with many service orders spread over the seven statuses (a quarter of them past
// their deadline), made through the API of a running server; answers the session as the UI keeps
// it in local storage ("auth-storage"), so a page can start signed in.
import assert from 'node:assert/strict';
import { callApi } from '../../e2e/lib/server.mjs';

const PARALLEL = 16;
const STATUSES = ['Recebida', 'Em Andamento', 'Pausada', 'Vencida', 'Assinatura Pendente', 'Concluída', 'Cancelada'];

async function inBatches(count, work) {
  let next = 0;
  await Promise.all(
    Array.from({ length: PARALLEL }, async () => {
      while (next < count) await work(next++);
    }),
  );
}

export async function seedOrders(server, count) {
  const registered = await callApi(server, 'POST', '/auth/register', {
    body: {
      name: 'Bench',
      email: `bench.${process.pid}@example.com`,
      password: 'senha-forte-1',
      professionId: 2,
      address: {
        zipCode: '50030-230',
        street: 'Rua',
        number: '1',
        neighborhood: 'B',
        city: 'Recife',
        state: 'PE',
      },
    },
  });
  assert.equal(registered.status, 201, JSON.stringify(registered.body));
  const { user, session } = registered.body.data;
  const token = session.token;
  await inBatches(count, async (i) => {
    const created = await callApi(server, 'POST', '/os', {
      token,
      body: {
        typologyId: 1 + (i % 3),
        customer: `Cliente ${i} da Silva Pereira`,
        property: `Apartamento ${i}, bloco ${i % 9}`,
        value: `${1000 + i}.50`,
        offsetValue: '80.00',
        deadline: i % 4 === 0 ? '2020-01-01' : '2099-12-31',
        customerPhone: '11 98765-4321',
        customerAddress: {
          addressLine1: `Rua ${i}`,
          city: 'Recife',
          state: 'PE',
        },
      },
    });
    assert.equal(created.status, 201, JSON.stringify(created.body));
    const status = STATUSES[i % STATUSES.length];
    if (status !== 'Recebida') {
      const changed = await callApi(server, 'PATCH', `/os/${created.body.data.id}/status`, { token, body: { status } });
      assert.equal(changed.status, 200, JSON.stringify(changed.body));
    }
  });
  return JSON.stringify({
    state: {
      user,
      token,
      refreshToken: session.refreshToken ?? null,
      isAuthenticated: true,
    },
    version: 0,
  });
}
