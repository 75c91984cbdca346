import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, jsonResponse, type RecordedCall } from '../shell/api/fakeFetch.test-support';
import { renderApp, signInAs } from '../app/renderApp.test-support';
import { useSessionStore } from '../shell/session/sessionStore';
import { toast } from '../shell/toasts';
import { keyboardDrag, layOutBoard } from './board/boardLayout.test-support';
import type { ServiceOrder } from '../shell/records';
import { VIEW_MODE_STORAGE_KEY } from './viewMode';

const TYPOLOGIES = [
  { id: 3, code: 'A413', name: 'Vistoria', colorHex: '#123456' },
  { id: 4, code: 'B437', name: 'Avaliação', colorHex: '' },
];

function listOf(): ServiceOrder[] {
  return [
    {
      id: 1,
      identifierNumber: 'OS-A',
      status: 'Recebida',
      typology: { code: 'A413', colorHex: '#111111' },
      userTypology: { code: 'A413', colorHex: '#ABCDEF' },
      deadlineStatus: 'warning',
      value: '1500.00',
      offsetValue: '250.5',
    },
    { id: 2, identifierNumber: 'OS-B', status: 'Concluída', typology: { code: 'B437', colorHex: '' } },
    { id: 3, identifierNumber: '', status: 'Em Andamento', deadlineStatus: 'expired' },
  ];
}

interface Server {
  list: ServiceOrder[];
  fail?: { path: string; method: string; status: number; body: unknown };
}

function respondAs(server: Server) {
  return (call: RecordedCall) => {
    if (server.fail && call.path === server.fail.path && call.method === server.fail.method) {
      return jsonResponse(server.fail.status, server.fail.body);
    }
    if (call.method === 'GET' && call.path === '/api/os') return jsonResponse(200, { data: server.list });
    if (call.method === 'GET' && call.path === '/api/typologies') return jsonResponse(200, { data: TYPOLOGIES });
    if (call.method === 'GET' && call.path === '/api/typologies/user') return jsonResponse(200, { data: TYPOLOGIES });
    const status = /^\/api\/os\/(\d+)\/status$/.exec(call.path);
    if (call.method === 'PATCH' && status) {
      const os = server.list.find((o) => o.id === Number(status[1]))!;
      os.status = (call.body as { status: string }).status;
      return jsonResponse(200, { data: null });
    }
    const one = /^\/api\/os\/(\d+)$/.exec(call.path);
    if (call.method === 'PUT' && one) return jsonResponse(200, { data: { id: Number(one[1]) } });
    if (call.method === 'POST' && call.path === '/api/os') return jsonResponse(201, { data: { id: 99 } });
    return undefined;
  };
}

const osListCalls = (calls: RecordedCall[]) => calls.filter((c) => c.method === 'GET' && c.path === '/api/os');

beforeEach(() => {
  useSessionStore.getState().logout();
  signInAs();
});

afterEach(() => {
  act(() => {
    toast.dismiss();
  });
});

describe('service-orders page', () => {
  it('shows the board with the typology shown, its colour, the deadline badge and the tint', async () => {
    renderApp(['/service-orders'], respondAs({ list: listOf() }));
    const card = await screen.findByRole('button', { name: 'OS-A' });
    const badge = within(card).getByTestId('typology-badge');
    expect(badge).toHaveTextContent('A413');
    // A tinted card draws its badges in the tint's text colour on white.
    expect(within(card).getByText('Atenção')).toBeInTheDocument();
    expect(within(card).getByText('R$ 1.750,50')).toBeInTheDocument();
    const plain = screen.getByRole('button', { name: 'OS-B' });
    // No typology colour: the status colour (Concluída, #10B981) instead.
    expect(within(plain).getByTestId('typology-badge')).toHaveStyle({ borderColor: '#10B981', color: '#10B981' });
    const unnamed = screen.getByRole('button', { name: 'OS-3' });
    expect(within(unnamed).getByTestId('typology-badge')).toHaveTextContent('OS');
    expect(within(unnamed).getByText('Vencida')).toBeInTheDocument();
    expect(unnamed.querySelector('[data-tint="expired"]')).toHaveStyle({ backgroundColor: '#DC2626', color: '#FFFFFF' });
  });

  it.each([
    ['nothing stored', null, 'kanban'],
    ['"table"', 'table', 'table'],
    ['"kanban"', 'kanban', 'kanban'],
    ['something else', '"table"', 'kanban'],
  ])('opens in the view stored (%s) and writes the choice at once', async (_case, stored, opens) => {
    if (stored !== null) localStorage.setItem(VIEW_MODE_STORAGE_KEY, stored);
    renderApp(['/service-orders'], respondAs({ list: listOf() }));
    const kanban = await screen.findByRole('button', { name: 'Kanban' });
    const tabela = screen.getByRole('button', { name: 'Tabela' });
    expect(opens === 'kanban' ? kanban : tabela).toHaveAttribute('aria-pressed', 'true');
    await userEvent.click(opens === 'kanban' ? tabela : kanban);
    expect(localStorage.getItem(VIEW_MODE_STORAGE_KEY)).toBe(opens === 'kanban' ? 'table' : 'kanban');
    if (opens === 'table') expect(await screen.findByTestId('status-board')).toBeInTheDocument();
    else expect(screen.queryByTestId('status-board')).toBeNull();
  });

  it('fetches the list for the filters chosen', async () => {
    const { calls } = renderApp(['/service-orders'], respondAs({ list: listOf() }));
    await screen.findByRole('button', { name: 'OS-A' });
    expect(new URL(osListCalls(calls)[0]!.url).search).toBe('');
    await screen.findByRole('option', { name: 'A413 - Vistoria' });
    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Tipologia' }), 'A413 - Vistoria');
    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Status' }), 'Em Andamento');
    await waitFor(() => expect(new URL(osListCalls(calls).at(-1)!.url).search).toBe('?status=Em+Andamento&typologyId=3'));
    expect(
      screen
        .getAllByRole('option')
        .filter((o) => o.closest('select')?.getAttribute('aria-label') === 'Status')
        .map((o) => o.textContent),
    ).toEqual(['Todos os status', 'Recebida', 'Em Andamento', 'Pausada', 'Assinatura Pendente', 'Vencida', 'Concluída', 'Cancelada']);
  });

  it('opens the service order it was sent to as soon as the list holds it, then forgets the request', async () => {
    const { router } = renderApp([{ pathname: '/service-orders', state: { openOSId: 2 } }], respondAs({ list: listOf() }));
    const details = await screen.findByRole('dialog');
    expect(within(details).getByRole('heading', { name: 'OS-B' })).toBeInTheDocument();
    await waitFor(() => expect(router.state.location.state).toBeNull());
    expect(router.state.location.pathname).toBe('/service-orders');
  });

  it('refuses to edit a closed service order', async () => {
    renderApp(['/service-orders'], respondAs({ list: listOf() }));
    await userEvent.click(await screen.findByRole('button', { name: 'OS-B' }));
    await userEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Editar' }));
    expect(await screen.findByText('OS concludeda ou cancelada nao pode ser editada')).toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'Editar OS' })).toBeNull();
  });

  it('edits from the details view, saves, and refreshes the list', async () => {
    const { calls } = renderApp(['/service-orders'], respondAs({ list: listOf() }));
    await userEvent.click(await screen.findByRole('button', { name: 'OS-A' }));
    await userEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Editar' }));
    const form = await screen.findByRole('dialog', { name: 'Editar OS' });
    const before = osListCalls(calls).length;
    await userEvent.click(within(form).getByRole('button', { name: 'Salvar Alterações' }));
    // Missing typology id on the record: the form refuses until one is chosen.
    expect(await within(form).findByText('Tipologia é obrigatória')).toBeInTheDocument();
    await userEvent.selectOptions(within(form).getByLabelText('Tipologia *'), 'A413 - Vistoria');
    await userEvent.click(within(form).getByRole('tab', { name: /Cliente/ }));
    await userEvent.type(within(form).getByLabelText('Rua/Logradouro'), 'Rua C');
    await userEvent.click(within(form).getByRole('button', { name: 'Salvar Alterações' }));
    expect(await screen.findByText('OS atualizada com sucesso')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Editar OS' })).toBeNull());
    const put = calls.find((c) => c.method === 'PUT')!;
    expect(put.path).toBe('/api/os/1');
    expect(put.body).toMatchObject({ typologyId: 3, value: '1500.00', offsetValue: '250.50', totalValue: '1750.5' });
    await waitFor(() => expect(osListCalls(calls).length).toBeGreaterThan(before));
  });

  it.each([
    ['update', 'OS-A', 'PUT', '/api/os/1', 'Salvar Alterações'],
    ['create', null, 'POST', '/api/os', 'Criar OS'],
  ])('shows the server’s message when the %s fails and keeps the form open', async (_case, label, method, path, submit) => {
    const server: Server = { list: listOf(), fail: { path, method, status: 409, body: { message: 'Identificador já existe' } } };
    server.list[0]!.typologyId = 3;
    server.list[0]!.customerAddress = { addressLine1: 'Rua A' };
    renderApp(['/service-orders'], respondAs(server));
    if (label) {
      await userEvent.click(await screen.findByRole('button', { name: label }));
      await userEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Editar' }));
    } else {
      await userEvent.click(await screen.findByRole('button', { name: 'Nova OS' }));
    }
    const form = await screen.findByRole('dialog');
    if (!label) {
      await screen.findByRole('option', { name: 'B437 - Avaliação' });
      await userEvent.selectOptions(within(form).getByLabelText('Tipologia *'), 'B437 - Avaliação');
      await userEvent.click(within(form).getByRole('tab', { name: /Cliente/ }));
      await userEvent.type(within(form).getByLabelText('Rua/Logradouro'), 'Rua D');
      await userEvent.click(within(form).getByRole('tab', { name: /Financeiro/ }));
      await userEvent.type(within(form).getByLabelText('Valor'), '35000');
    }
    await userEvent.click(within(form).getByRole('button', { name: submit }));
    expect(await screen.findByText('Identificador já existe')).toBeInTheDocument();
    expect(screen.getByRole('dialog')).toBe(form);
  });

  // The PATCH is held until the test answers it, to see the board before and after the answer.
  const column = (name: string) => within(screen.getByRole('region', { name }));
  const holdStatusChange = (server: Server) => {
    const held = deferred<Response>();
    return {
      held,
      respond: (call: RecordedCall) => (call.method === 'PATCH' ? held.promise : respondAs(server)(call)),
    };
  };

  it.each([
    { filter: 'all', shownAfterMove: 'Pausadas' as string | null },
    // Filtered by "Recebida": the card leaves the column once the list is fetched again.
    { filter: 'Recebida', shownAfterMove: null },
  ])(
    'keeps a dropped card in its column until the server accepts and the refreshed list arrives (filter $filter)',
    async ({ filter, shownAfterMove }) => {
      layOutBoard();
      const server: Server = { list: listOf() };
      const { held, respond } = holdStatusChange(server);
      const { calls } = renderApp(['/service-orders'], respond);
      if (filter !== 'all') await userEvent.selectOptions(screen.getByLabelText('Status'), filter);
      await screen.findByRole('button', { name: 'OS-A' });
      const before = osListCalls(calls).length;
      await keyboardDrag('OS-A', ['ArrowRight', 'ArrowRight']);
      await waitFor(() =>
        expect(calls.filter((c) => c.method === 'PATCH').map((c) => [c.path, c.body])).toEqual([
          ['/api/os/1/status', { status: 'Pausada' }],
        ]),
      );
      // Unanswered: the card shows where the server last said it is.
      await act(() => new Promise((r) => setTimeout(r, 50)));
      expect(column('Recebidas').getByRole('button', { name: 'OS-A' })).toBeInTheDocument();
      expect(osListCalls(calls).length).toBe(before);

      server.list.find((os) => os.id === 1)!.status = 'Pausada';
      await act(async () => held.resolve(jsonResponse(200, { data: null })));
      await waitFor(() => expect(osListCalls(calls).length).toBeGreaterThan(before));
      await waitFor(() => expect(column('Recebidas').queryByRole('button', { name: 'OS-A' })).toBeNull());
      if (shownAfterMove) expect(column(shownAfterMove).getByRole('button', { name: 'OS-A' })).toBeInTheDocument();
    },
  );

  it.each(['all', 'Recebida'])(
    'leaves the card where it was when the server refuses the change, with no message and no list fetch (filter %s)',
    async (filter) => {
      layOutBoard();
      const server: Server = { list: listOf() };
      const { held, respond } = holdStatusChange(server);
      const { calls } = renderApp(['/service-orders'], respond);
      if (filter !== 'all') await userEvent.selectOptions(screen.getByLabelText('Status'), filter);
      await screen.findByRole('button', { name: 'OS-A' });
      const before = osListCalls(calls).length;
      await keyboardDrag('OS-A', ['ArrowRight']);
      await waitFor(() => expect(calls.some((c) => c.method === 'PATCH')).toBe(true));

      await act(async () => held.resolve(jsonResponse(409, { message: 'Transição recusada' })));
      await act(() => new Promise((r) => setTimeout(r, 50)));
      expect(column('Recebidas').getByRole('button', { name: 'OS-A' })).toBeInTheDocument();
      expect(column('Em Andamento').queryByRole('button', { name: 'OS-A' })).toBeNull();
      expect(screen.queryByText('Transição recusada')).toBeNull();
      expect(osListCalls(calls).length).toBe(before);
    },
  );
});

describe('import from the service-orders page', () => {
  afterEach(() => vi.restoreAllMocks());

  const importAnswer = (server: Server, answer: { status: number; body: unknown }) => (call: RecordedCall) => {
    if (call.method === 'POST' && call.path === '/api/os/import') return jsonResponse(answer.status, answer.body);
    return respondAs(server)(call);
  };

  async function pasteAndImport(text: string) {
    await userEvent.click(await screen.findByRole('button', { name: 'Importar' }));
    const dialog = await screen.findByRole('dialog', { name: 'Importar OS' });
    await userEvent.click(within(dialog).getByRole('tab', { name: 'Copiar e Colar' }));
    await userEvent.type(within(dialog).getByPlaceholderText('Cole o conteúdo aqui...'), text);
    await userEvent.click(within(dialog).getByRole('button', { name: 'Importar' }));
  }

  it('reports the count, then the duplicates as warnings, then the other refusals, and closes', async () => {
    const success = vi.spyOn(toast, 'success');
    const warning = vi.spyOn(toast, 'warning');
    const error = vi.spyOn(toast, 'error');
    const errors = [
      { message: 'OS 1 (500): Já existe uma OS com o identificador 500' },
      { message: 'OS 2: Identificador da OS não encontrado (informe a linha "OS: número")' },
      { message: 'DUPLICATE 77' },
    ];
    const { calls } = renderApp(
      ['/service-orders'],
      importAnswer({ list: listOf() }, { status: 200, body: { data: { success: 1, created: [], errors } } }),
    );
    await pasteAndImport('OS: 500');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Importar OS' })).toBeNull());
    expect(calls.find((c) => c.path === '/api/os/import')!.body).toEqual({ content: 'OS: 500', sourceType: 'copy_paste' });
    expect(success.mock.calls).toEqual([['1 OS(s) importada(s) com sucesso!']]);
    expect(warning.mock.calls).toEqual([[errors[0]!.message], [errors[2]!.message]]);
    expect(error.mock.calls).toEqual([[errors[1]!.message]]);
  });

  it("shows no count when nothing was imported, and the server's refusal when the call fails", async () => {
    const success = vi.spyOn(toast, 'success');
    const error = vi.spyOn(toast, 'error');
    renderApp(
      ['/service-orders'],
      importAnswer(
        { list: listOf() },
        {
          status: 413,
          body: { message: 'O conteúdo a importar passa do limite de 16 MiB. Divida-o em partes menores e importe cada uma.' },
        },
      ),
    );
    await pasteAndImport('OS: 1');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Importar OS' })).toBeNull());
    expect(success).not.toHaveBeenCalled();
    expect(error.mock.calls).toEqual([['O conteúdo a importar passa do limite de 16 MiB. Divida-o em partes menores e importe cada uma.']]);
  });
});
