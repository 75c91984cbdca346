import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { jsonResponse, type RecordedCall } from '../../shell/api/fakeFetch.test-support';
import { renderApp, signInAs } from '../../app/renderApp.test-support';
import { useSessionStore } from '../../shell/session/sessionStore';
import { toast } from '../../shell/toasts';
import type { ServiceOrder } from '../../shell/records';

/** An expense as the fake server keeps it (the expense feature owns the full record). */
type Expense = { id: number } & Record<string, unknown>;

const NBSP = '\u00a0';
const CATEGORIES = [
  { id: 1, name: 'Combustível' },
  { id: 2, name: 'Pedágio' },
];

/**
 * A small API server: orders and expenses held in memory, changed by the calls the details view
 * makes. `fail` answers one method and path with an error instead.
 */
class FakeServer {
  orders: ServiceOrder[];
  expenses: Expense[] = [];
  fail: { method: string; path: RegExp; status: number; message?: string } | null = null;
  private nextExpense = 100;

  constructor(orders: ServiceOrder[]) {
    this.orders = orders;
  }

  private order(id: string | undefined) {
    return this.orders.find((o) => o.id === Number(id));
  }

  respond = (call: RecordedCall) => {
    const { method, path } = call;
    if (this.fail && method === this.fail.method && this.fail.path.test(path)) {
      return jsonResponse(this.fail.status, this.fail.message ? { message: this.fail.message } : {});
    }
    const body = call.body as Record<string, unknown>;
    if (method === 'GET' && path === '/api/os') return jsonResponse(200, { data: this.orders });
    if (method === 'GET' && (path === '/api/typologies' || path === '/api/typologies/user')) return jsonResponse(200, { data: [] });
    if (method === 'GET' && path === '/api/expenses/categories') return jsonResponse(200, { data: CATEGORIES });
    let m = /^\/api\/os\/(\d+)$/.exec(path);
    if (m && method === 'GET') return this.order(m[1]) ? jsonResponse(200, { data: this.order(m[1]) }) : jsonResponse(404, {});
    if (m && method === 'DELETE') {
      this.orders = this.orders.filter((o) => o.id !== Number(m![1]));
      return jsonResponse(200, { data: null });
    }
    m = /^\/api\/os\/(\d+)\/(pause|resume)-deadline$/.exec(path);
    if (m && method === 'POST') {
      const os = this.order(m[1])!;
      os.deadlinePausedAt = m[2] === 'pause' ? '2025-03-12T15:00:00Z' : null;
      return jsonResponse(200, { data: os });
    }
    m = /^\/api\/os\/(\d+)\/status$/.exec(path);
    if (m && method === 'PATCH') {
      this.order(m[1])!.status = body.status as string;
      return jsonResponse(200, { data: null });
    }
    m = /^\/api\/os\/(\d+)\/expenses$/.exec(path);
    if (m && method === 'GET') return jsonResponse(200, { data: this.expenses.filter((e) => e.serviceOrderId === Number(m![1])) });
    if (m && method === 'POST') {
      const category = CATEGORIES.find((c) => c.id === body.categoryId);
      const added: Expense = {
        ...(body as Partial<Expense>),
        id: this.nextExpense++,
        category,
        routeId: null,
        serviceOrderId: Number(m[1]),
      } as Expense;
      this.expenses.push(added);
      return jsonResponse(201, { data: added });
    }
    m = /^\/api\/expenses\/(\d+)$/.exec(path);
    if (m && method === 'PUT') {
      const e = this.expenses.find((x) => x.id === Number(m![1]))!;
      Object.assign(e, body, { category: CATEGORIES.find((c) => c.id === body.categoryId) });
      return jsonResponse(200, { data: e });
    }
    if (m && method === 'DELETE') {
      this.expenses = this.expenses.filter((x) => x.id !== Number(m![1]));
      return jsonResponse(200, { data: null });
    }
    return undefined;
  };
}

function order(fields: Partial<ServiceOrder> = {}): ServiceOrder {
  return {
    id: 1,
    identifierNumber: '8787.0001',
    number: 'REF-1',
    status: 'Recebida',
    referenceMonth: '2024-03',
    typology: { code: 'B437', colorHex: '#EA580C' },
    customer: 'João da Silva',
    customerPhone: '(31) 98765-4321',
    customerAddress: {
      addressLine1: 'Rua da Bahia',
      number: '1148',
      neighborhood: 'Centro',
      city: 'Belo Horizonte',
      state: 'MG',
      zipCode: '30160-011',
      latitude: '-19.9245',
      longitude: '-43.935',
    },
    deadline: '2024-05-10',
    effectiveDeadline: '2024-05-20',
    deadlineStatus: 'danger',
    value: '1500.00',
    offsetValue: '250.5',
    ...fields,
  };
}

async function openDetails(server: FakeServer, label = '8787.0001') {
  const view = renderApp(['/service-orders'], server.respond);
  await userEvent.click(await screen.findByRole('button', { name: label }));
  const dialog = await screen.findByRole('dialog', { name: label });
  return { ...view, dialog };
}

const calls = (all: RecordedCall[], method: string, path: string) => all.filter((c) => c.method === method && c.path === path);

beforeEach(() => {
  useSessionStore.getState().logout();
  signInAs();
});

afterEach(() => {
  act(() => {
    toast.dismiss();
  });
  vi.restoreAllMocks();
});

describe('details view: header and badges', () => {
  it.each([
    ['an open order', order(), ['Pausar', 'Editar', 'Excluir', 'Adicionar despesa', 'Concluir'], ['Urgente']],
    ['a paused order', order({ deadlinePausedAt: '2025-03-01T10:00:00Z' }), ['Retomar', 'Concluir'], ['Urgente', 'Prazo Pausado']],
    ['a completed order', order({ status: 'Concluída', deadlineStatus: 'ok' }), ['Editar', 'Excluir', 'Adicionar despesa'], []],
    ['a cancelled order', order({ status: 'Cancelada' }), ['Editar', 'Excluir', 'Adicionar despesa'], ['Urgente']],
    ['an overdue order marked "Vencida"', order({ status: 'Vencida', deadlineStatus: 'expired' }), ['Pausar', 'Concluir'], []],
  ])('%s', async (_case, os, buttons, badges) => {
    const { dialog } = await openDetails(new FakeServer([os]));
    const names = within(dialog)
      .getAllByRole('button')
      .map((b) => b.getAttribute('aria-label') ?? b.textContent);
    for (const b of buttons) expect(names).toContain(b);
    const closed = os.status === 'Concluída' || os.status === 'Cancelada';
    expect(names.includes('Pausar') || names.includes('Retomar')).toBe(!closed);
    expect(names.includes('Concluir')).toBe(!closed);
    expect(within(dialog).queryByRole('button', { name: 'Abrir pasta' })).toBeNull();
    const shown = within(screen.getByTestId('details-badges'))
      .getAllByText(/.+/)
      .map((b) => b.textContent);
    expect(shown).toEqual(['B437', os.status, ...badges]);
    expect(within(dialog).getByText('Ref: REF-1')).toBeInTheDocument();
  });

  it('opens the order’s folder through the host', async () => {
    const invoke = vi.fn().mockResolvedValue(null);
    window.__TARVO__ = { invoke };
    const { dialog } = await openDetails(new FakeServer([order({ folderPath: '/home/ana/OS/8787.0001' })]));
    await userEvent.click(within(dialog).getByRole('button', { name: 'Abrir pasta' }));
    expect(invoke).toHaveBeenCalledWith('open_folder', { path: '/home/ana/OS/8787.0001' });
  });

  it('pauses, shows the paused order at once, and resumes', async () => {
    const server = new FakeServer([order()]);
    const { dialog, calls: all } = await openDetails(server);
    await userEvent.click(within(dialog).getByRole('button', { name: 'Pausar' }));
    expect(await screen.findByText('Prazo pausado com sucesso')).toBeInTheDocument();
    expect(calls(all, 'POST', '/api/os/1/pause-deadline')[0]!.body).toEqual({});
    expect(await within(dialog).findByText('Prazo Pausado')).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Retomar' }));
    expect(await screen.findByText('Prazo retomado com sucesso')).toBeInTheDocument();
    await waitFor(() => expect(within(dialog).queryByText('Prazo Pausado')).toBeNull());
    expect(within(dialog).getByRole('button', { name: 'Pausar' })).toBeEnabled();
  });

  it.each([
    ['Pausar', 'POST', /pause-deadline$/, 'Erro ao pausar prazo'],
    ['Concluir', 'PATCH', /status$/, 'Erro ao concluir OS'],
  ])('reports a failed "%s" with its own text and keeps the record as it was', async (button, method, path, text) => {
    const server = new FakeServer([order()]);
    server.fail = { method, path, status: 409, message: 'Recusado pelo servidor' };
    const { dialog } = await openDetails(server);
    await userEvent.click(within(dialog).getByRole('button', { name: button }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.queryByText('Recusado pelo servidor')).toBeNull();
    expect(within(dialog).getByRole('button', { name: button })).toBeEnabled();
  });

  it('completes the order: its deadline and completion actions go away', async () => {
    const server = new FakeServer([order()]);
    const { dialog, calls: all } = await openDetails(server);
    await userEvent.click(within(dialog).getByRole('button', { name: 'Concluir' }));
    expect(await screen.findByText('OS concluída com sucesso')).toBeInTheDocument();
    expect(calls(all, 'PATCH', '/api/os/1/status')[0]!.body).toEqual({ status: 'Concluída' });
    await waitFor(() => expect(within(dialog).queryByRole('button', { name: 'Concluir' })).toBeNull());
    expect(within(dialog).queryByRole('button', { name: 'Pausar' })).toBeNull();
  });

  it('deletes only after the confirmation, closes, and says nothing', async () => {
    const server = new FakeServer([order()]);
    const { dialog, calls: all } = await openDetails(server);
    await userEvent.click(within(dialog).getByRole('button', { name: 'Excluir' }));
    let confirm = await screen.findByRole('dialog', { name: 'Excluir OS' });
    expect(confirm).toHaveTextContent(
      'A ação de exclusão não tem volta e vai remover completamente o registro 8787.0001 da base de dados, perdendo todos os dados associados.',
    );
    await userEvent.click(within(confirm).getByRole('button', { name: 'Manter' }));
    expect(calls(all, 'DELETE', '/api/os/1')).toHaveLength(0);
    expect(screen.getByRole('dialog', { name: '8787.0001' })).toBeInTheDocument();

    await userEvent.click(within(dialog).getByRole('button', { name: 'Excluir' }));
    confirm = await screen.findByRole('dialog', { name: 'Excluir OS' });
    await userEvent.click(within(confirm).getByRole('button', { name: 'Excluir' }));
    await waitFor(() => expect(calls(all, 'DELETE', '/api/os/1')).toHaveLength(1));
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(screen.queryByRole('button', { name: '8787.0001' })).toBeNull());
    expect(document.querySelector('[data-sonner-toast]')).toBeNull();
  });
});

describe('details view: tabs', () => {
  it('shows each tab’s rows, "-" for what is empty', async () => {
    const os = order({
      description: 'Linha 1\nLinha 2',
      inspectionTime: '14:30',
      contact: { name: 'Maria', whatsapp: '11 91234-5678', relationship: 'Filha' },
    });
    const { dialog } = await openDetails(new FakeServer([os]));
    expect(within(dialog).getByText('Março/2024')).toBeInTheDocument();
    expect(within(dialog).getByRole('region', { name: 'Descrição' })).toHaveTextContent('Linha 1 Linha 2');
    expect(within(dialog).queryByRole('region', { name: 'Observações' })).toBeNull();

    await userEvent.click(within(dialog).getByRole('tab', { name: 'Cliente' }));
    const address = within(dialog).getByRole('region', { name: 'Endereço do Cliente' });
    expect(address).toHaveTextContent('Rua da Bahia, 1148');
    expect(address).toHaveTextContent('Cidade: Belo Horizonte - MG');
    expect(address).toHaveTextContent('-19.9245000, -43.9350000');
    expect(within(address).getByRole('link', { name: 'Abrir no mapa' })).toHaveAttribute(
      'href',
      'https://www.google.com/maps?q=-19.9245,-43.935',
    );
    const contact = within(dialog).getByRole('region', { name: 'Contato' });
    expect(contact).toHaveTextContent('Filha');
    // A phone row without a phone has no WhatsApp button.
    expect(within(contact).getAllByRole('button')).toHaveLength(1);

    await userEvent.click(within(dialog).getByRole('tab', { name: 'Datas' }));
    expect(within(dialog).getByText('20/05/2024')).toBeInTheDocument();
    expect(within(dialog).getByText('Prazo original: 10/05/2024')).toBeInTheDocument();
    const inspection = within(dialog).getByRole('region', { name: 'Dados da Vistoria' });
    expect(inspection).toHaveTextContent('Data da Vistoria-');

    await userEvent.click(within(dialog).getByRole('tab', { name: 'Financeiro' }));
    expect(within(dialog).getByText('R$ 1.500,00')).toBeInTheDocument();
    expect(within(dialog).getByText('R$ 250,50')).toBeInTheDocument();
    expect(within(dialog).getByText('R$ 1.750,50')).toBeInTheDocument();
    expect(await within(dialog).findByText('Nenhuma despesa cadastrada para esta OS.')).toBeInTheDocument();
  });

  it('opens WhatsApp for each phone row', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const os = order({ contact: { name: 'Maria', phone: '(11) 3333-4444', whatsapp: '11 91234-5678' } });
    const { dialog } = await openDetails(new FakeServer([os]));
    await userEvent.click(within(dialog).getByRole('tab', { name: 'Cliente' }));
    for (const [phone, link] of [
      ['(31) 98765-4321', 'https://wa.me/5531987654321'],
      ['(11) 3333-4444', 'https://wa.me/551133334444'],
      ['11 91234-5678', 'https://wa.me/5511912345678'],
    ] as const) {
      await userEvent.click(within(dialog).getByRole('button', { name: `Abrir WhatsApp (${phone})` }));
      expect(open).toHaveBeenLastCalledWith(link, '_blank', 'noopener');
    }
  });

  it('shows the location from the address’s coordinates, with its links and map', async () => {
    const { dialog } = await openDetails(new FakeServer([order()]));
    await userEvent.click(within(dialog).getByRole('tab', { name: 'Cliente' }));
    await userEvent.click(within(dialog).getByRole('button', { name: 'Ver localização' }));
    const location = await screen.findByRole('dialog', { name: 'Localização' });
    expect(location).toHaveTextContent('Rua da Bahia, 1148, Centro, Belo Horizonte - MG');
    expect(within(location).getByRole('link', { name: 'Google Maps' })).toHaveAttribute(
      'href',
      'https://www.google.com/maps?q=-19.9245,-43.935',
    );
    expect(within(location).getByRole('link', { name: 'Apple Maps' })).toHaveAttribute(
      'href',
      'https://maps.apple.com/?ll=-19.9245,-43.935',
    );
    expect(location).toHaveTextContent('Latitude-19.9245000');
    expect(location).toHaveTextContent('Longitude-43.9350000');
    expect(within(location).getByTitle('Mapa de localização')).toHaveAttribute(
      'src',
      'https://www.openstreetmap.org/export/embed.html?bbox=-43.94%2C-19.9295%2C-43.93%2C-19.9195&layer=mapnik&marker=-19.9245%2C-43.935',
    );
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Localização' })).toBeNull());
    expect(screen.getByRole('dialog', { name: '8787.0001' })).toBeInTheDocument();
  });

  it('says what is missing when the order has no customer, address nor location', async () => {
    const { dialog } = await openDetails(new FakeServer([order({ customer: '', customerAddress: null })]));
    await userEvent.click(within(dialog).getByRole('tab', { name: 'Cliente' }));
    expect(within(dialog).getByText('Nenhum dado de cliente cadastrado.')).toBeInTheDocument();
    expect(within(dialog).getByText('Nenhum endereço cadastrado.')).toBeInTheDocument();
    expect(within(dialog).queryByRole('button', { name: 'Ver localização' })).toBeNull();
  });
});

describe('details view: expenses', () => {
  const routeToll: Expense = {
    id: 7,
    name: 'Pedágio da rota',
    category: { id: 2, name: 'Pedágio' },
    categoryId: 2,
    expenseDate: '2025-03-10T00:00:00.000Z',
    amountSpent: '0.10',
    routeId: 3,
    serviceOrderId: 1,
  };

  async function openFinance(server: FakeServer) {
    const view = await openDetails(server);
    await userEvent.click(within(view.dialog).getByRole('tab', { name: 'Financeiro' }));
    return view;
  }

  it('adds an expense from the header: the dialog closes at once and the list and total follow', async () => {
    const server = new FakeServer([order()]);
    server.expenses.push(routeToll);
    const { dialog, calls: all } = await openFinance(server);
    const section = within(dialog).getByRole('region', { name: 'Despesas da OS' });
    expect(await within(section).findByText('Pedágio • 10/03/2025 (via Rota)')).toBeInTheDocument();
    expect(within(section).queryByRole('button', { name: 'Editar despesa' })).toBeNull();
    expect(within(section).getByTestId('expenses-total').textContent).toBe(`R$${NBSP}0,10`);

    await userEvent.click(within(dialog).getByRole('button', { name: 'Adicionar despesa' }));
    const form = await screen.findByRole('dialog', { name: 'Adicionar Despesa' });
    const save = within(form).getByRole('button', { name: 'Salvar' });
    expect(save).toBeDisabled();
    await userEvent.type(within(form).getByPlaceholderText('Nome da despesa'), 'Gasolina');
    await within(form).findByRole('option', { name: 'Combustível' });
    await userEvent.selectOptions(within(form).getByLabelText('Categoria'), 'Combustível');
    await userEvent.type(within(form).getByPlaceholderText('0,00'), '20');
    expect(within(form).getByPlaceholderText('0,00')).toHaveValue('0,20');
    await userEvent.click(save);

    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Adicionar Despesa' })).toBeNull());
    expect(await screen.findByText('Despesa adicionada com sucesso!')).toBeInTheDocument();
    const post = calls(all, 'POST', '/api/os/1/expenses')[0]!;
    expect(post.body).toEqual({
      name: 'Gasolina',
      description: null,
      categoryId: 1,
      expenseDate: expect.stringMatching(/^\d{4}-\d{2}-\d{2}$/),
      amountSpent: '0.20',
      currency: 'BRL',
    });
    expect(await within(section).findByText('Gasolina')).toBeInTheDocument();
    // 0.10 + 0.20, exactly.
    await waitFor(() => expect(within(section).getByTestId('expenses-total').textContent).toBe(`R$${NBSP}0,30`));
  });

  it('edits an expense with its values filled in, and shows the server’s refusal', async () => {
    const server = new FakeServer([order()]);
    server.expenses.push({
      id: 8,
      name: 'Cópias',
      description: 'Cartório',
      categoryId: 1,
      category: { id: 1, name: 'Combustível' },
      expenseDate: '2025-03-11',
      amountSpent: '1234.5',
      routeId: null,
      serviceOrderId: 1,
    });
    const { dialog, calls: all } = await openFinance(server);
    await userEvent.click(await within(dialog).findByRole('button', { name: 'Editar despesa' }));
    let form = await screen.findByRole('dialog', { name: 'Editar Despesa' });
    expect(within(form).getByPlaceholderText('Nome da despesa')).toHaveValue('Cópias');
    expect(within(form).getByPlaceholderText('Descrição (opcional)')).toHaveValue('Cartório');
    expect(within(form).getByLabelText('Data')).toHaveValue('2025-03-11');
    expect(within(form).getByPlaceholderText('0,00')).toHaveValue('1.234,50');
    await within(form).findByRole('option', { name: 'Pedágio' });
    await userEvent.selectOptions(within(form).getByLabelText('Categoria'), 'Pedágio');
    await userEvent.click(within(form).getByRole('button', { name: 'Atualizar' }));
    expect(await screen.findByText('Despesa atualizada com sucesso!')).toBeInTheDocument();
    expect(calls(all, 'PUT', '/api/expenses/8')[0]!.body).toEqual({
      name: 'Cópias',
      description: 'Cartório',
      categoryId: 2,
      expenseDate: '2025-03-11',
      amountSpent: '1234.5',
      currency: 'BRL',
    });
    expect(await within(dialog).findByText('Pedágio • 11/03/2025')).toBeInTheDocument();

    server.fail = { method: 'PUT', path: /^\/api\/expenses\/8$/, status: 400, message: 'Valor da despesa deve ser maior que zero' };
    await userEvent.click(within(dialog).getByRole('button', { name: 'Editar despesa' }));
    form = await screen.findByRole('dialog', { name: 'Editar Despesa' });
    await userEvent.click(within(form).getByRole('button', { name: 'Atualizar' }));
    expect(await screen.findByText('Valor da despesa deve ser maior que zero')).toBeInTheDocument();
  });

  it('removes an expense after the confirmation, which stays open on a failure', async () => {
    const server = new FakeServer([order()]);
    server.expenses.push({ ...routeToll, id: 9, name: 'Estacionamento', routeId: null });
    server.fail = { method: 'DELETE', path: /^\/api\/expenses\/9$/, status: 409, message: 'Despesa em uso' };
    const { dialog } = await openFinance(server);
    await userEvent.click(await within(dialog).findByRole('button', { name: 'Remover despesa' }));
    const confirm = await screen.findByRole('dialog', { name: 'Remover Despesa' });
    expect(confirm).toHaveTextContent('Tem certeza que deseja remover esta despesa? Esta ação não pode ser desfeita.');
    await userEvent.click(within(confirm).getByRole('button', { name: 'Remover' }));
    expect(await screen.findByText('Despesa em uso')).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: 'Remover Despesa' })).toBeInTheDocument();

    server.fail = null;
    await userEvent.click(within(confirm).getByRole('button', { name: 'Remover' }));
    expect(await screen.findByText('Despesa removida com sucesso!')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Remover Despesa' })).toBeNull());
    expect(await within(dialog).findByText('Nenhuma despesa cadastrada para esta OS.')).toBeInTheDocument();
  });
});
