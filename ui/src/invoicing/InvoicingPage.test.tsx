import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, jsonResponse, type RecordedCall } from '../shell/api/fakeFetch.test-support';
import { renderApp, signInAs } from '../app/renderApp.test-support';
import { useSessionStore } from '../shell/session/sessionStore';
import { toast } from '../shell/toasts';

const ORDERS = [
  {
    id: 1,
    identifierNumber: 'OS-1',
    number: '0815',
    customer: 'Maria',
    value: '300.00',
    offsetValue: '50.00',
    finishDate: '2025-03-05',
    isInvoiced: false,
  },
  { id: 2, identifierNumber: 'OS-2', number: '0816', customer: 'João', totalValue: '100.00', finishDate: '2025-03-09', isInvoiced: true },
  { id: 3, identifierNumber: 'OS-3', customer: 'Rui', value: '10.00', finishDate: '2025-02-09' },
];

interface World {
  report?: unknown;
  ordersAnswer?: Promise<Response>;
  markStatus?: number;
}

function respondAs(world: World) {
  return (call: RecordedCall) => {
    if (call.method === 'GET' && call.path === '/api/os') return world.ordersAnswer ?? jsonResponse(200, { data: ORDERS });
    if (call.method === 'POST' && call.path === '/api/invoicing/report') {
      return jsonResponse(200, {
        data: world.report ?? { totalOS: 2, invoicedOS: 1, totalValue: '450.00', netValue: '440.00', totalExpenses: '10.00' },
      });
    }
    if (/^\/api\/invoicing\/\d+\/mark$/.test(call.path)) {
      const status = world.markStatus ?? 200;
      return jsonResponse(status, status === 200 ? { data: {} } : { message: 'Somente OS concluídas podem ser marcadas como faturadas' });
    }
    return undefined;
  };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  // Local noon of 15 March 2025: the UTC month is March too.
  vi.setSystemTime(new Date(2025, 2, 15, 12, 0));
  useSessionStore.getState().logout();
  signInAs();
});

afterEach(() => {
  act(() => {
    toast.dismiss();
  });
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// The whole app renders in each case: a loaded machine needs more than the default 5 s.
describe('invoicing page', { timeout: 20000 }, () => {
  it('shows only a spinner while the list loads, then the month’s rows with the summary asked for that month', async () => {
    const list = deferred<Response>();
    const { calls } = renderApp(['/invoicing'], respondAs({ ordersAnswer: list.promise }));
    expect(await screen.findByLabelText('Carregando')).toBeInTheDocument();
    expect(screen.queryByRole('table')).not.toBeInTheDocument();
    list.resolve(jsonResponse(200, { data: ORDERS }));
    const table = await screen.findByRole('table');
    expect(within(table).getAllByRole('row')).toHaveLength(4); // header, two rows, totals
    expect(within(table).getByText('Totais:').closest('tr')).toHaveTextContent('R$ 450,00');
    const asked = calls.filter((c) => c.path === '/api/invoicing/report').map((c) => c.body);
    expect(asked[0]).toEqual({ referenceMonth: '2025-03', includeExpenses: true });
    expect(calls.find((c) => c.path === '/api/os')?.url).toMatch(/\/os\?status=Conclu%C3%ADda$/);
    expect(await screen.findByRole('region', { name: 'OS Faturadas' })).toHaveTextContent('1');
    expect(screen.getByRole('region', { name: 'Valor Líquido' })).toHaveTextContent('Despesas: R$ 10,00');
  });

  it('offers the year’s months December first and asks again for the month chosen', async () => {
    const { calls } = renderApp(['/invoicing'], respondAs({}));
    const select = await screen.findByRole('combobox', { name: 'Mês de referência' });
    const options = within(select)
      .getAllByRole('option')
      .map((o) => o.textContent);
    expect(options).toHaveLength(12);
    expect(options[0]).toBe('Dez/2025');
    expect(options[11]).toBe('Jan/2025');
    await userEvent.selectOptions(select, '2025-02');
    await waitFor(() => expect(screen.getAllByRole('row')).toHaveLength(3));
    expect(screen.getByText(/^PRESTAÇÃO DE 1 SERVIÇO DE/)).toBeInTheDocument();
    await waitFor(() =>
      expect(
        calls.filter((c) => c.path === '/api/invoicing/report').map((c) => (c.body as { referenceMonth: string }).referenceMonth),
      ).toContain('2025-02'),
    );
  });

  it('with no completed order in the summary shows the no-data text while the table still lists rows', async () => {
    renderApp(['/invoicing'], respondAs({ report: { totalOS: 0 } }));
    expect(await screen.findByText('Nenhum dado encontrado para Mar/2025.')).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: 'OS Faturadas' })).not.toBeInTheDocument();
    expect(await screen.findByRole('button', { name: 'Maria' })).toBeInTheDocument();
  });

  it('marks an order, then refreshes the summary before the lists', async () => {
    const { calls } = renderApp(['/invoicing'], respondAs({}));
    const row = (await screen.findByRole('button', { name: 'Maria' })).closest('tr') as HTMLElement;
    const before = calls.length;
    await userEvent.click(within(row).getByRole('button', { name: 'Não' }));
    expect(await screen.findByText('OS marcada para faturamento')).toBeInTheDocument();
    const after = calls.slice(before).map((c) => `${c.method} ${c.path}`);
    expect(after[0]).toBe('POST /api/invoicing/1/mark');
    expect(after.indexOf('POST /api/invoicing/report')).toBeGreaterThan(0);
    expect(after.indexOf('GET /api/os')).toBeGreaterThan(after.indexOf('POST /api/invoicing/report'));
  });

  it('a refused mark shows the server’s message and leaves the row; a refused clipboard says so', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    renderApp(['/invoicing'], respondAs({ markStatus: 409 }));
    const row = (await screen.findByRole('button', { name: 'Maria' })).closest('tr') as HTMLElement;
    await userEvent.click(within(row).getByRole('button', { name: 'Não' }));
    expect(await screen.findByText('Somente OS concluídas podem ser marcadas como faturadas')).toBeInTheDocument();
    expect(within(row).getByRole('button', { name: 'Não' })).toBeInTheDocument();

    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: () => Promise.reject(new Error('denied')) } });
    await userEvent.click(within(row).getByRole('button', { name: 'Maria' }));
    expect(await screen.findByText('Erro ao copiar')).toBeInTheDocument();
  });

  it('strikes an invoiced row through', async () => {
    renderApp(['/invoicing'], respondAs({}));
    const invoiced = (await screen.findByRole('button', { name: 'João' })).closest('tr') as HTMLElement;
    expect(invoiced).toHaveClass('line-through');
    expect(within(invoiced).getByRole('button', { name: 'Faturada' })).toBeInTheDocument();
    expect((screen.getByRole('button', { name: 'Maria' }).closest('tr') as HTMLElement).className).not.toContain('line-through');
  });
});
