import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { jsonResponse, type RecordedCall } from '../shell/api/fakeFetch.test-support';
import { renderApp, signInAs } from '../app/renderApp.test-support';
import { useSessionStore } from '../shell/session/sessionStore';
import { toast } from '../shell/toasts';
import type { DashboardNote } from './notes';
import { contrastRatio, hueOf, parseColor, WHITE } from '../shell/theme/contrast';

interface World {
  stats?: unknown;
  warnings?: unknown[];
  monthly?: unknown;
  invoicingExpenses?: unknown;
  notes: DashboardNote[];
  /** Paths (with method) answered with a 500. */
  failing?: string[];
  /** The service-order list of the service-orders page. */
  orders?: unknown[];
}

const STATS = { totalOS: 12, completedOS: 5, totalValue: '15300.50', pendingValue: 4200, totalExpenses: '0.00' };

function respondAs(world: World) {
  let nextId = 100;
  return (call: RecordedCall) => {
    if (world.failing?.includes(`${call.method} ${call.path}`)) return jsonResponse(500, { message: 'falhou' });
    if (call.method === 'GET') {
      switch (call.path) {
        case '/api/dashboard/stats':
          return jsonResponse(200, { data: world.stats ?? STATS });
        case '/api/dashboard/warnings':
          return jsonResponse(200, { data: world.warnings ?? [] });
        case '/api/dashboard/monthly':
          return jsonResponse(200, { data: world.monthly ?? [] });
        case '/api/dashboard/invoicing-expenses':
          return jsonResponse(200, { data: world.invoicingExpenses ?? [] });
        case '/api/dashboard/notes':
          return jsonResponse(200, { data: world.notes });
        case '/api/os':
          return jsonResponse(200, { data: world.orders ?? [] });
        case '/api/typologies':
        case '/api/typologies/user':
          return jsonResponse(200, { data: [] });
      }
    }
    if (call.method === 'POST' && call.path === '/api/dashboard/notes') {
      const note = { id: nextId++, ...(call.body as object) } as DashboardNote;
      world.notes = [note, ...world.notes];
      return jsonResponse(201, { data: note });
    }
    const one = /^\/api\/dashboard\/notes\/(\d+)$/.exec(call.path);
    if (call.method === 'DELETE' && one) {
      world.notes = world.notes.filter((n) => String(n.id) !== one[1]);
      return jsonResponse(200, { data: null });
    }
    return undefined;
  };
}

const monthCalls = (calls: RecordedCall[], path: string) =>
  calls.filter((c) => c.method === 'GET' && c.path === path).map((c) => new URL(c.url).search);

const alert = (id: number, deadlineStatus: string, deadline: string) => ({
  id,
  identifierNumber: `OS-${String(id).padStart(2, '0')}`,
  customer: `Cliente ${id}`,
  customerAddress: { addressLine1: 'Rua A', number: '1', neighborhood: 'Centro', city: 'BH', state: 'MG', zipCode: '30000-000' },
  deadlineStatus,
  deadline,
  value: '100.00',
  offsetValue: 0,
  status: 'Recebida',
});

beforeEach(() => {
  // Only the clock's date is fixed: timers run as usual.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2025, 0, 31, 10, 0));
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

describe('dashboard', () => {
  it('asks for the clock’s month and shows its four figures', async () => {
    const { calls } = renderApp(['/dashboard'], respondAs({ notes: [] }));
    const total = await screen.findByRole('region', { name: 'Total de OS' });
    expect(total).toHaveTextContent('12');
    expect(total).toHaveTextContent('5 concluídas');
    expect(screen.getByRole('region', { name: 'Valor Recebido' })).toHaveTextContent('R$ 15.300,50');
    expect(screen.getByRole('region', { name: 'Valor a Receber' })).toHaveTextContent('R$ 4.200,00');
    expect(screen.getByRole('region', { name: 'Despesas Totais' })).toHaveTextContent('R$ 0,00');
    for (const path of ['/api/dashboard/stats', '/api/dashboard/monthly', '/api/dashboard/invoicing-expenses']) {
      expect(monthCalls(calls, path)).toEqual(['?year=2025&month=1']);
    }
    expect(screen.getByText('Nenhum alerta ativo.')).toBeInTheDocument();
    expect(screen.getAllByText('Sem dados')).toHaveLength(2);
    expect(screen.getByText('Sem anotações')).toBeInTheDocument();
  });

  it('counts missing figures as 0', async () => {
    renderApp(['/dashboard'], respondAs({ notes: [], stats: { totalOS: 3 } }));
    expect(await screen.findByRole('region', { name: 'Total de OS' })).toHaveTextContent('0 concluídas');
    expect(screen.getByRole('region', { name: 'Valor Recebido' })).toHaveTextContent('R$ 0,00');
  });

  it('leaves each part on its empty form when its request fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const failing = ['stats', 'warnings', 'monthly', 'invoicing-expenses', 'notes'].map((p) => `GET /api/dashboard/${p}`);
    renderApp(['/dashboard'], respondAs({ notes: [], failing }));
    // After the cache's one retry the page shows, figures at 0.
    const total = await screen.findByRole('region', { name: 'Total de OS' });
    expect(total).toHaveTextContent('0 concluídas');
    expect(screen.getByRole('region', { name: 'Valor a Receber' })).toHaveTextContent('R$ 0,00');
    await waitFor(() => expect(screen.getAllByText('Sem dados')).toHaveLength(2));
    expect(screen.getByText('Nenhum alerta ativo.')).toBeInTheDocument();
    expect(screen.getByText('Sem anotações')).toBeInTheDocument();
  });

  it('lists the first ten alerts in the server’s deadline order, with the dashboard’s labels', async () => {
    // As the server answers: earliest effective deadline first, the order made first on a tie.
    const warnings = [
      alert(5, 'expired', '2025-01-20'),
      alert(8, 'expired', '2025-01-25'),
      alert(3, 'expired', '2025-01-29'),
      alert(6, 'danger', '2025-01-31'),
      alert(12, 'danger', '2025-01-31'),
      alert(2, 'danger', '2025-02-01'),
      alert(9, 'danger', '2025-02-01'),
      alert(4, 'warning', '2025-02-02'),
      alert(1, 'warning', '2025-02-03'),
      alert(7, 'warning', '2025-02-03'),
      alert(11, 'warning', '2025-02-03'),
      alert(10, 'warning', '2025-02-04'),
    ];
    renderApp(['/dashboard'], respondAs({ notes: [], warnings }));
    const table = await screen.findByRole('table', { name: 'OS com Alertas' });
    const rows = within(table).getAllByRole('row').slice(1);
    expect(rows.map((r) => within(r).getAllByRole('cell')[0]!.textContent)).toEqual([
      'OS-05',
      'OS-08',
      'OS-03',
      'OS-06',
      'OS-12',
      'OS-02',
      'OS-09',
      'OS-04',
      'OS-01',
      'OS-07',
    ]);
    const first = within(rows[0]!)
      .getAllByRole('cell')
      .map((c) => c.textContent);
    expect(first).toEqual([
      'OS-05',
      'Cliente 5',
      'Rua A',
      '1',
      'Centro',
      'BH',
      'MG',
      '30000-000',
      'Vencida',
      '20/01/2025',
      'R$\u00a0100,00',
      '-',
      '',
    ]);
    // Each badge keeps its hue, in a shade dark enough for its white text.
    for (const [row, label, hue] of [
      [0, 'Vencida', 'rgb(239 68 68)'],
      [3, 'Urgente', 'rgb(249 115 22)'],
      [9, 'Atenção', 'rgb(234 179 8)'],
    ] as const) {
      const badge = within(rows[row]!).getByText(label);
      expect(badge).toHaveStyle({ color: 'rgb(255, 255, 255)' });
      const fill = parseColor(badge.style.backgroundColor)!;
      expect(contrastRatio(WHITE, fill)).toBeGreaterThanOrEqual(4.5);
      expect(Math.abs(hueOf(fill) - hueOf(parseColor(hue)!))).toBeLessThanOrEqual(3);
    }
    expect(
      within(table)
        .getAllByRole('columnheader')
        .map((h) => h.textContent),
    ).toEqual(['Código', 'Cliente', 'Logradouro', 'Nº', 'Bairro', 'Cidade', 'UF', 'CEP', 'Alerta', 'Vencimento', 'Valor', 'Desloc.', '']);
  });

  it('opens the chosen alert’s service order on the service-orders page', async () => {
    const order = alert(7, 'expired', '2025-01-20');
    const { router } = renderApp(['/dashboard'], respondAs({ notes: [], warnings: [order], orders: [order] }));
    await userEvent.click(await screen.findByRole('button', { name: 'Abrir OS-07' }));
    const details = await screen.findByRole('dialog');
    expect(within(details).getByRole('heading', { name: 'OS-07' })).toBeInTheDocument();
    expect(router.state.location.pathname).toBe('/service-orders');
  });

  it('moves across the year with the bar and chooses among 24 months', async () => {
    const { calls } = renderApp(['/dashboard'], respondAs({ notes: [] }));
    const bar = await screen.findByRole('toolbar', { name: 'Mês' });
    expect(within(bar).getByRole('button', { name: 'Jan/2025' })).toBeInTheDocument();
    await userEvent.click(within(bar).getByRole('button', { name: 'Mês anterior' }));
    const back = await screen.findByRole('toolbar', { name: 'Mês' });
    expect(within(back).getByRole('button', { name: 'Dez/2024' })).toBeInTheDocument();
    expect(monthCalls(calls, '/api/dashboard/stats')).toEqual(['?year=2025&month=1', '?year=2024&month=12']);
    await userEvent.click(within(back).getByRole('button', { name: 'Mês seguinte' }));
    // Seen already: straight from the cache, no new request.
    expect(within(await screen.findByRole('toolbar', { name: 'Mês' })).getByRole('button', { name: 'Jan/2025' })).toBeInTheDocument();
    expect(monthCalls(calls, '/api/dashboard/stats')).toHaveLength(2);

    await userEvent.click(screen.getByRole('button', { name: 'Jan/2025' }));
    const choices = await screen.findAllByRole('menuitemradio');
    expect(choices.map((c) => c.textContent)).toHaveLength(24);
    expect(choices[0]).toHaveTextContent('Fev/2024');
    expect(choices[23]).toHaveTextContent('Jan/2026');
    expect(choices[11]).toHaveAttribute('aria-checked', 'true');
    await userEvent.click(screen.getByRole('menuitemradio', { name: 'Jun/2025' }));
    expect(
      await within(await screen.findByRole('toolbar', { name: 'Mês' })).findByRole('button', { name: 'Jun/2025' }),
    ).toBeInTheDocument();
    expect(screen.queryByRole('menuitemradio')).toBeNull();
    expect(monthCalls(calls, '/api/dashboard/monthly').at(-1)).toBe('?year=2025&month=6');
  });

  it('saves a note with a date and no time at 00:00, then empties the fields', async () => {
    const world: World = { notes: [] };
    const { calls } = renderApp(['/dashboard'], respondAs(world));
    const text = await screen.findByPlaceholderText('Nova anotação...');
    await userEvent.type(text, '  Ligar para o cartório ');
    await userEvent.click(screen.getByLabelText('Data do lembrete'));
    await userEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: '15/01/2025' }));
    await userEvent.click(screen.getByRole('button', { name: 'Salvar' }));
    expect(await screen.findByText('Anotação salva!')).toBeInTheDocument();
    expect(calls.filter((c) => c.method === 'POST').map((c) => c.body)).toEqual([
      { content: '  Ligar para o cartório ', alertAt: '2025-01-15T00:00' },
    ]);
    expect(text).toHaveValue('');
    expect(screen.getByLabelText('Data do lembrete')).toHaveTextContent('Selecione uma data');
    const list = await screen.findByRole('list', { name: 'Anotações' });
    expect(within(list).getByText('15/01/2025 00:00')).toBeInTheDocument();
  });

  it('cannot save a note of blanks, nor a time without a date as a reminder', async () => {
    const { calls } = renderApp(['/dashboard'], respondAs({ notes: [] }));
    const text = await screen.findByPlaceholderText('Nova anotação...');
    await userEvent.type(text, '   ');
    expect(screen.getByRole('button', { name: 'Salvar' })).toBeDisabled();
    await userEvent.type(text, 'x');
    await userEvent.click(screen.getByLabelText('Horário do lembrete'));
    const hours = await screen.findByRole('listbox', { name: 'Hora' });
    await userEvent.click(within(hours).getByRole('option', { name: '09' }));
    await userEvent.click(within(screen.getByRole('listbox', { name: 'Minuto' })).getByRole('option', { name: '30' }));
    await userEvent.click(screen.getByRole('button', { name: 'Salvar' }));
    await screen.findByText('Anotação salva!');
    expect(calls.filter((c) => c.method === 'POST').map((c) => c.body)).toEqual([{ content: '   x' }]);
  });

  it('keeps the fields and says it on the console only when saving fails', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    renderApp(['/dashboard'], respondAs({ notes: [], failing: ['POST /api/dashboard/notes'] }));
    const text = await screen.findByPlaceholderText('Nova anotação...');
    await userEvent.type(text, 'Vistoria');
    await userEvent.click(screen.getByRole('button', { name: 'Salvar' }));
    await waitFor(() => expect(consoleError).toHaveBeenCalledWith('Erro ao salvar anotação:', expect.anything()));
    expect(text).toHaveValue('Vistoria');
    expect(screen.queryByText('Anotação salva!')).toBeNull();
    expect(screen.getByRole('button', { name: 'Salvar' })).toBeEnabled();
  });

  it.each([
    ['removes a note without a question', false],
    ['says on the console only when removing fails', true],
  ])('%s', async (_case, fails) => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const world: World = {
      notes: [
        { id: 2, content: 'Segunda', alertAt: null },
        { id: 1, content: 'Primeira', alertAt: '2025-02-01T14:05' },
      ],
      failing: fails ? ['DELETE /api/dashboard/notes/1'] : [],
    };
    const { calls } = renderApp(['/dashboard'], respondAs(world));
    const list = await screen.findByRole('list', { name: 'Anotações' });
    expect(within(list).getByText('01/02/2025 14:05')).toBeInTheDocument();
    await userEvent.click(within(within(list).getByText('Primeira').closest('li')!).getByRole('button', { name: 'Remover anotação' }));
    await waitFor(() => expect(calls.some((c) => c.method === 'DELETE' && c.path === '/api/dashboard/notes/1')).toBe(true));
    if (fails) {
      await waitFor(() => expect(consoleError).toHaveBeenCalledWith('Erro ao remover anotação:', expect.anything()));
      expect(screen.queryByText('Anotação removida')).toBeNull();
      expect(within(list).getByText('Primeira')).toBeInTheDocument();
    } else {
      expect(await screen.findByText('Anotação removida')).toBeInTheDocument();
      await waitFor(() => expect(screen.queryByText('Primeira')).toBeNull());
      expect(screen.getByText('Segunda')).toBeInTheDocument();
    }
  });
});
