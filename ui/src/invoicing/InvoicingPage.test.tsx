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
  /** Holds the mark's answer until the test lets it go. */
  markGate?: Promise<void>;
  orders?: typeof ORDERS;
}

function respondAs(world: World) {
  return async (call: RecordedCall) => {
    if (call.method === 'GET' && call.path === '/api/os') {
      if (world.ordersAnswer) return world.ordersAnswer;
      // As the server does: the completed orders finished in the month asked for.
      const month = new URL(call.url).searchParams.get('finishedIn') ?? '';
      return jsonResponse(200, { data: (world.orders ?? ORDERS).filter((o) => o.finishDate?.startsWith(month)) });
    }
    if (call.method === 'POST' && call.path === '/api/invoicing/report') {
      return jsonResponse(200, {
        data: world.report ?? { totalOS: 2, invoicedOS: 1, totalValue: '450.00', netValue: '440.00', totalExpenses: '10.00' },
      });
    }
    if (/^\/api\/invoicing\/\d+\/mark$/.test(call.path)) {
      await world.markGate;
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
    expect(calls.find((c) => c.path === '/api/os')?.url).toMatch(/\/os\?status=Conclu%C3%ADda&finishedIn=2025-03$/);
    expect(await screen.findByRole('region', { name: 'OS Faturadas' })).toHaveTextContent('1');
    expect(screen.getByRole('region', { name: 'Valor Líquido' })).toHaveTextContent('Despesas: R$ 10,00');
  });

  it('offers the last twelve months, the current first, and asks the server for the month chosen', async () => {
    const { calls } = renderApp(['/invoicing'], respondAs({}));
    const select = await screen.findByRole('combobox', { name: 'Mês de referência' });
    const options = within(select)
      .getAllByRole('option')
      .map((o) => o.textContent);
    expect(options).toHaveLength(12);
    expect(options[0]).toBe('Mar/2025');
    expect(options[11]).toBe('Abr/2024');
    await userEvent.selectOptions(select, '2025-02');
    await waitFor(() => expect(screen.getAllByRole('row')).toHaveLength(3));
    expect(screen.getByText(/^PRESTAÇÃO DE 1 SERVIÇO DE/)).toBeInTheDocument();
    expect(calls.filter((c) => c.path === '/api/os').map((c) => new URL(c.url).searchParams.get('finishedIn'))).toEqual([
      '2025-03',
      '2025-02',
    ]);
    await waitFor(() =>
      expect(
        calls.filter((c) => c.path === '/api/invoicing/report').map((c) => (c.body as { referenceMonth: string }).referenceMonth),
      ).toContain('2025-02'),
    );
  });

  it('on 5 January opens on January and offers December of the year before, the month being billed', async () => {
    vi.setSystemTime(new Date(2026, 0, 5, 10, 0));
    const december = { ...ORDERS[0]!, id: 9, identifierNumber: 'OS-DEZ', customer: 'Dezembro', finishDate: '2025-12-30' };
    const { calls } = renderApp(['/invoicing'], respondAs({ orders: [...ORDERS, december] }));
    const select = await screen.findByRole('combobox', { name: 'Mês de referência' });
    expect((select as HTMLSelectElement).value).toBe('2026-01');
    const options = within(select)
      .getAllByRole('option')
      .map((o) => o.textContent);
    expect(options.slice(0, 2)).toEqual(['Jan/2026', 'Dez/2025']);
    expect(await screen.findByText('Nenhuma OS concluída encontrada.')).toBeInTheDocument();
    await userEvent.selectOptions(select, '2025-12');
    expect(await screen.findByRole('button', { name: 'Dezembro' })).toBeInTheDocument();
    expect(calls.filter((c) => c.path === '/api/os').map((c) => new URL(c.url).searchParams.get('finishedIn'))).toEqual([
      '2026-01',
      '2025-12',
    ]);
  });

  it('with no completed order in the summary shows the no-data text while the table still lists rows', async () => {
    renderApp(['/invoicing'], respondAs({ report: { totalOS: 0 } }));
    expect(await screen.findByText('Nenhum dado encontrado para Mar/2025.')).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: 'OS Faturadas' })).not.toBeInTheDocument();
    expect(await screen.findByRole('button', { name: 'Maria' })).toBeInTheDocument();
  });

  it('marks an order at once, row and count, before the server answers; then reads the summary again but not the list', async () => {
    let release: () => void = () => {};
    const gate = new Promise<void>((ok) => (release = ok));
    const { calls } = renderApp(['/invoicing'], respondAs({ markGate: gate }));
    const row = (await screen.findByRole('button', { name: 'Maria' })).closest('tr') as HTMLElement;
    expect(await screen.findByRole('region', { name: 'OS Faturadas' })).toHaveTextContent('1');
    const before = calls.length;
    await userEvent.click(within(row).getByRole('button', { name: 'Não' }));
    // Still waiting for the server: the row and the summary already show the mark.
    await waitFor(() => expect(row).toHaveClass('line-through'));
    expect(within(row).getByRole('button', { name: 'Faturada' })).toBeInTheDocument();
    expect(screen.getByRole('region', { name: 'OS Faturadas' })).toHaveTextContent('2');
    release();
    expect(await screen.findByText('OS marcada para faturamento')).toBeInTheDocument();
    await waitFor(() => expect(calls.slice(before).map((c) => `${c.method} ${c.path}`)).toContain('POST /api/invoicing/report'));
    const after = calls.slice(before).map((c) => `${c.method} ${c.path}`);
    expect(after[0]).toBe('POST /api/invoicing/1/mark');
    expect(after).not.toContain('GET /api/os');
  });

  it('a refused mark puts the row and the count back and shows the server’s message; a refused clipboard says so', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    let release: () => void = () => {};
    const gate = new Promise<void>((ok) => (release = ok));
    renderApp(['/invoicing'], respondAs({ markStatus: 409, markGate: gate }));
    const row = (await screen.findByRole('button', { name: 'Maria' })).closest('tr') as HTMLElement;
    expect(await screen.findByRole('region', { name: 'OS Faturadas' })).toHaveTextContent('1');
    await userEvent.click(within(row).getByRole('button', { name: 'Não' }));
    await waitFor(() => expect(row).toHaveClass('line-through'));
    release();
    expect(await screen.findByText('Somente OS concluídas podem ser marcadas como faturadas')).toBeInTheDocument();
    await waitFor(() => expect(within(row).getByRole('button', { name: 'Não' })).toBeInTheDocument());
    expect(row).not.toHaveClass('line-through');
    expect(screen.getByRole('region', { name: 'OS Faturadas' })).toHaveTextContent('1');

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
