import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { deferred, jsonResponse, type RecordedCall } from '../../shell/api/fakeFetch.test-support';
import { renderApp, signInAs } from '../../app/renderApp.test-support';
import { useSessionStore } from '../../shell/session/sessionStore';
import { toast } from '../../shell/toasts';
import type { ServiceOrder } from '../../shell/records';
import { VIEW_MODE_STORAGE_KEY } from '../viewMode';
import { deadlineCell, pageText, showingText } from './tableRules';

const HEADERS = [
  'OS',
  'Número Ref.',
  'Tipologia',
  'Status',
  'Rua',
  'Nº',
  'Bairro',
  'Cidade',
  'UF',
  'CEP',
  'Local',
  'Valor',
  'Desloc.',
  'Data Receb.',
  'Prazo',
  '',
];

function orders(n: number, fields: (i: number) => Partial<ServiceOrder> = () => ({})): ServiceOrder[] {
  return Array.from({ length: n }, (_, k) => ({
    id: k + 1,
    identifierNumber: `OS-${String(k + 1).padStart(2, '0')}`,
    status: 'Recebida',
    value: '100.00',
    ...fields(k + 1),
  }));
}

class FakeServer {
  list: ServiceOrder[];
  listGate: Promise<void> | null = null;
  constructor(list: ServiceOrder[]) {
    this.list = list;
  }
  respond = async (call: RecordedCall) => {
    const { method, path } = call;
    if (method === 'GET' && path === '/api/os') {
      if (this.listGate) await this.listGate;
      return jsonResponse(200, { data: this.list });
    }
    if (method === 'GET' && path.startsWith('/api/typologies')) return jsonResponse(200, { data: [] });
    const pause = /^\/api\/os\/(\d+)\/(pause|resume)-deadline$/.exec(path);
    if (pause && method === 'POST') {
      const os = this.list.find((o) => o.id === Number(pause[1]))!;
      os.deadlinePausedAt = pause[2] === 'pause' ? '2025-03-12T15:00:00Z' : null;
      return jsonResponse(200, { data: os });
    }
    if (method === 'PATCH' && /^\/api\/os\/\d+\/status$/.test(path)) return jsonResponse(200, { data: null });
    const one = /^\/api\/os\/(\d+)$/.exec(path);
    if (one && method === 'DELETE') {
      this.list = this.list.filter((o) => o.id !== Number(one[1]));
      return jsonResponse(200, { data: null });
    }
    if (one && method === 'GET') return jsonResponse(200, { data: this.list.find((o) => o.id === Number(one[1])) });
    if (method === 'GET' && /\/expenses/.test(path)) return jsonResponse(200, { data: [] });
    return undefined;
  };
}

async function openTable(server: FakeServer) {
  localStorage.setItem(VIEW_MODE_STORAGE_KEY, 'table');
  const view = renderApp(['/service-orders'], server.respond);
  const table = await screen.findByTestId('os-table');
  return { ...view, table };
}

const rowLabels = () => [...document.querySelectorAll('[data-os-row]')].map((r) => r.querySelector('td')!.textContent);
const footer = (text: string) => screen.findByText(text);
const search = (text: string) => userEvent.type(screen.getByPlaceholderText('Buscar...'), text);

async function rowMenu(label: string) {
  const row = screen.getByText(label, { selector: 'td span' }).closest('tr')!;
  await userEvent.click(within(row).getByRole('button', { name: 'Abrir menu' }));
  return screen.findByRole('menu');
}

beforeEach(() => {
  useSessionStore.getState().logout();
  signInAs();
});

afterEach(() => {
  act(() => {
    toast.dismiss();
  });
});

describe('table rules', () => {
  it.each([
    [0, 11, 'Mostrando 1 a 10 de 11 OS(s)'],
    [1, 11, 'Mostrando 11 a 11 de 11 OS(s)'],
    [2, 30, 'Mostrando 21 a 30 de 30 OS(s)'],
    [0, 3, 'Mostrando 1 a 3 de 3 OS(s)'],
    [0, 0, 'Mostrando 0 a 0 de 0 OS(s)'],
  ])('page %i of %i rows reads %s', (page, total, text) => {
    expect(showingText(page, total)).toBe(text);
  });

  it.each([
    [0, 2, 'Pagina 1 de 2'],
    [1, 2, 'Pagina 2 de 2'],
    [0, 0, 'Pagina 1 de 1'],
  ])('page index %i of %i pages reads %s', (page, pages, text) => {
    expect(pageText(page, pages)).toBe(text);
  });

  it.each([
    [
      { deadline: '2025-03-10', effectiveDeadline: '2025-03-14' },
      { text: '14/03/2025', adjusted: true },
    ],
    [
      { deadline: '2025-03-10', effectiveDeadline: '2025-03-10T00:00:00.000Z' },
      { text: '10/03/2025', adjusted: false },
    ],
    [
      { deadline: '2025-03-10', effectiveDeadline: null },
      { text: '10/03/2025', adjusted: false },
    ],
    [{}, { text: '-', adjusted: false }],
  ])('the deadline cell of %j', (os, cell) => {
    expect(deadlineCell(os)).toEqual(cell);
  });
});

describe('table view', () => {
  it('shows the columns, the stored values in their display form, and tints urgent rows', async () => {
    const list: ServiceOrder[] = [
      {
        id: 1,
        identifierNumber: '8787.0001',
        number: 'REF-9',
        status: 'Concluída',
        userTypology: { code: 'B437', colorHex: '#FF0000' },
        customerAddress: {
          addressLine1: 'Rua da Bahia',
          number: '1148',
          neighborhood: 'Centro',
          city: 'Belo Horizonte',
          state: 'MG',
          zipCode: '30160-011',
        },
        value: '1500.00',
        offsetValue: 250.5,
        receiveDate: '2025-03-05T00:00:00.000Z',
        deadline: '2025-03-10',
        effectiveDeadline: '2025-03-14',
      },
      { id: 2, identifierNumber: '', status: 'Recebida', deadlineStatus: 'expired' },
    ];
    const { table } = await openTable(new FakeServer(list));
    expect(
      within(table)
        .getAllByRole('columnheader')
        .map((h) => h.textContent),
    ).toEqual(HEADERS);
    const [first, second] = within(table).getAllByRole('row').slice(1);
    expect(
      within(first!)
        .getAllByRole('cell')
        .map((c) => c.textContent),
    ).toEqual([
      '8787.0001',
      'REF-9',
      'B437',
      'Concluída',
      'Rua da Bahia',
      '1148',
      'Centro',
      'Belo Horizonte',
      'MG',
      '30160-011',
      '',
      'R$ 1.500,00',
      'R$ 250,50',
      '05/03/2025',
      '14/03/2025 (ajust.)',
      '',
    ]);
    expect(within(first!).getByText('Concluída')).toHaveStyle({ borderColor: '#10B981', color: '#10B981' });
    expect(within(first!).getByText(/14\/03\/2025/)).toHaveClass('font-bold');
    expect(
      within(second!)
        .getAllByRole('cell')
        .slice(0, 4)
        .map((c) => c.textContent),
    ).toEqual(['-', '-', '-', 'Recebida']);
    for (const cell of within(second!).getAllByRole('cell')) expect(cell).toHaveStyle({ backgroundColor: '#DC2626', color: '#FFFFFF' });
    // White text on the expired red: its badge sits on a dark veil (a white one washed the text out).
    expect(within(second!).getByText('Recebida')).toHaveStyle({ color: '#FFFFFF', backgroundColor: 'rgba(0, 0, 0, 0.25)' });
  });

  it('pages by ten, with the footer and the page buttons following', async () => {
    await openTable(new FakeServer(orders(11)));
    await footer('Mostrando 1 a 10 de 11 OS(s)');
    expect(screen.getByText('Pagina 1 de 2')).toBeInTheDocument();
    expect(rowLabels()).toHaveLength(10);
    expect(screen.getByRole('button', { name: 'Primeira página' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Página anterior' })).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: 'Próxima página' }));
    await footer('Mostrando 11 a 11 de 11 OS(s)');
    expect(screen.getByText('Pagina 2 de 2')).toBeInTheDocument();
    expect(rowLabels()).toEqual(['OS-11']);
    expect(screen.getByRole('button', { name: 'Próxima página' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Última página' })).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: 'Primeira página' }));
    await footer('Mostrando 1 a 10 de 11 OS(s)');
  });

  it.each([
    ['1500', ['OS-02']],
    ['conclu', ['OS-03', 'OS-04']],
    ['CENTRO', ['OS-01']],
    ['2025-03-1', ['OS-01']],
    ['R$', []],
    ['1.500', []],
  ])('searching for %s keeps %j, searching the stored values', async (text, kept) => {
    const list = orders(12, (i) => ({
      value: i === 2 ? '1500.00' : '150.00',
      status: i === 3 || i === 4 ? 'Concluída' : 'Recebida',
      customerAddress: i === 1 ? { neighborhood: 'Centro' } : { neighborhood: 'Savassi' },
      receiveDate: i === 1 ? '2025-03-15' : '2025-04-01',
    }));
    await openTable(new FakeServer(list));
    // From the second page: a new search starts again on the first.
    await userEvent.click(await screen.findByRole('button', { name: 'Próxima página' }));
    await footer('Mostrando 11 a 12 de 12 OS(s)');
    await search(text);
    await waitFor(() => expect(rowLabels()).toEqual(kept));
    if (kept.length === 0) expect(screen.getByText('Nenhuma OS encontrada.')).toBeInTheDocument();
    expect(
      screen.getByText(kept.length === 0 ? 'Mostrando 0 a 0 de 0 OS(s)' : `Mostrando 1 a ${kept.length} de ${kept.length} OS(s)`),
    ).toBeInTheDocument();
  });

  it('hides and shows columns from the visibility menu', async () => {
    const { table } = await openTable(new FakeServer(orders(2)));
    await userEvent.click(screen.getByRole('button', { name: 'Visibilidade de colunas' }));
    const menu = await screen.findByRole('menu');
    expect(
      within(menu)
        .getAllByRole('menuitemcheckbox')
        .map((i) => i.textContent?.replace('✓', '')),
    ).toEqual([...HEADERS.slice(0, -1), 'actions']);
    await userEvent.click(within(menu).getByRole('menuitemcheckbox', { name: /Bairro/ }));
    expect(within(table).queryByRole('columnheader', { name: 'Bairro' })).toBeNull();
    expect(within(table).getAllByRole('row')[1]!.querySelectorAll('td')).toHaveLength(HEADERS.length - 1);
    await userEvent.click(within(menu).getByRole('menuitemcheckbox', { name: /Bairro/ }));
    expect(within(table).getByRole('columnheader', { name: 'Bairro' })).toBeInTheDocument();
  });

  it('pauses from the row menu, sends the row’s own status again, and returns to the first page', async () => {
    const server = new FakeServer(orders(11, (i) => ({ status: i === 11 ? 'Em Andamento' : 'Recebida' })));
    const { calls } = await openTable(server);
    await userEvent.click(await screen.findByRole('button', { name: 'Próxima página' }));
    await footer('Pagina 2 de 2');
    const menu = await rowMenu('OS-11');
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((i) => i.textContent),
    ).toEqual(['Ver detalhes', 'Editar', 'Pausar Prazo', 'Excluir']);
    await userEvent.click(within(menu).getByRole('menuitem', { name: 'Pausar Prazo' }));
    expect(await screen.findByText('Prazo pausado com sucesso')).toBeInTheDocument();
    await waitFor(() => expect(calls.some((c) => c.method === 'PATCH')).toBe(true));
    const patch = calls.find((c) => c.method === 'PATCH')!;
    expect(patch.path).toBe('/api/os/11/status');
    expect(patch.body).toEqual({ status: 'Em Andamento' });
    await footer('Pagina 1 de 2');
    expect(screen.getByText('Mostrando 1 a 10 de 11 OS(s)')).toBeInTheDocument();

    // Now paused, the same row offers to resume.
    await userEvent.click(screen.getByRole('button', { name: 'Próxima página' }));
    const again = await rowMenu('OS-11');
    expect(within(again).getByRole('menuitem', { name: 'Retomar Prazo' })).toBeInTheDocument();
  });

  it('offers a cancelled row only details, edit (refused) and delete, and deletes after the confirmation', async () => {
    const server = new FakeServer(orders(2, (i) => ({ status: i === 1 ? 'Cancelada' : 'Recebida' })));
    const { calls } = await openTable(server);
    let menu = await rowMenu('OS-01');
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((i) => i.textContent),
    ).toEqual(['Ver detalhes', 'Editar', 'Excluir']);
    await userEvent.click(within(menu).getByRole('menuitem', { name: 'Editar' }));
    expect(await screen.findByText('OS concludeda ou cancelada nao pode ser editada')).toBeInTheDocument();

    menu = await rowMenu('OS-01');
    await userEvent.click(within(menu).getByRole('menuitem', { name: 'Excluir' }));
    const confirm = await screen.findByRole('dialog', { name: 'Excluir OS' });
    expect(confirm).toHaveTextContent('remover completamente o registro OS-01 da base de dados');
    await userEvent.click(within(confirm).getByRole('button', { name: 'Excluir' }));
    await waitFor(() => expect(rowLabels()).toEqual(['OS-02']));
    expect(calls.filter((c) => c.method === 'DELETE').map((c) => c.path)).toEqual(['/api/os/1']);
  });

  it('opens the details view and the location from a row', async () => {
    const list = orders(1, () => ({
      customerAddress: {
        addressLine1: 'Rua A',
        addressLine2: 'Sala 2',
        city: 'Recife',
        state: 'PE',
        latitude: '-8.05',
        longitude: '-34.9',
      },
    }));
    await openTable(new FakeServer(list));
    await userEvent.click(screen.getByRole('button', { name: 'Ver localização' }));
    const location = await screen.findByRole('dialog', { name: 'Localização' });
    expect(location).toHaveTextContent('Rua A, Sala 2, Recife PE');
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    const menu = await rowMenu('OS-01');
    await userEvent.click(within(menu).getByRole('menuitem', { name: 'Ver detalhes' }));
    expect(await screen.findByRole('dialog', { name: 'OS-01' })).toBeInTheDocument();
  });

  it('shows only "Carregando..." while the list loads', async () => {
    const server = new FakeServer(orders(3));
    const gate = deferred<void>();
    server.listGate = gate.promise;
    localStorage.setItem(VIEW_MODE_STORAGE_KEY, 'table');
    renderApp(['/service-orders'], server.respond);
    expect(await screen.findByText('Carregando...')).toBeInTheDocument();
    expect(screen.queryByTestId('os-table')).toBeNull();
    gate.resolve();
    await footer('Mostrando 1 a 3 de 3 OS(s)');
  });
});
