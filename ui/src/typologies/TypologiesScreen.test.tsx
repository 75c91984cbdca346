import { QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, fakeFetch, jsonResponse, type Answer, type RecordedCall } from '../shell/api/fakeFetch.test-support';
import { createAppQueryClient } from '../shell/queryClient';
import { useSessionStore } from '../shell/session/sessionStore';
import { AppToaster, toast } from '../shell/toasts';
import type { Typology } from './types';
import { TypologiesScreen } from './TypologiesScreen';

const ENTRIES: Typology[] = [
  {
    id: 1,
    code: 'A413',
    name: 'Vistoria de obra',
    deadlineDays: 5,
    colorHex: '#FF0000',
    isDefault: true,
    isCustom: false,
    userTypologyId: null,
  },
  { id: 2, code: 'B437', name: 'Avaliação', deadlineDays: 10, colorHex: '#00FF00', isDefault: true, isCustom: false, userTypologyId: 71 },
  { id: 72, code: 'X1', name: 'Minha tipologia', deadlineDays: 3, colorHex: '', isDefault: false, isCustom: true, userTypologyId: 72 },
];

function renderScreen(answer: (call: RecordedCall) => Answer | Promise<Answer> | undefined = () => undefined) {
  const fake = fakeFetch((call) => {
    const own = answer(call);
    if (own) return own;
    if (call.method === 'GET' && call.path === '/api/typologies') return jsonResponse(200, { data: ENTRIES });
    return jsonResponse(200, { data: {} });
  });
  vi.stubGlobal('fetch', fake.fetch);
  render(
    <QueryClientProvider client={createAppQueryClient()}>
      <TypologiesScreen />
      <AppToaster />
    </QueryClientProvider>,
  );
  return fake.calls;
}

const listCalls = (calls: RecordedCall[]) => calls.filter((c) => c.method === 'GET' && c.path === '/api/typologies');
const row = (code: string) => screen.getByText(code).closest('tr')!;

async function openMenu(code: string) {
  const user = userEvent.setup();
  await user.click(within(row(code)).getByRole('button', { name: `Ações de ${code}` }));
  return { user, menu: await screen.findByRole('menu') };
}

beforeEach(() => {
  useSessionStore.getState().setUser({ id: 7, name: 'Ana', email: 'ana@example.com' }, 'a', 'r');
});

afterEach(() => {
  act(() => {
    toast.dismiss();
  });
});

describe('typology manager', () => {
  it('lists each kind of entry with its badges, deadline and colour', async () => {
    renderScreen();
    await screen.findByText('A413');
    expect(within(row('A413')).getByText('5 dias')).toBeInTheDocument();
    expect(within(row('A413')).getByText('#FF0000')).toBeInTheDocument();
    expect(within(row('A413')).getByText('Padrão')).toBeInTheDocument();
    expect(within(row('A413')).queryByText('Editada')).toBeNull();
    expect(within(row('B437')).getByText('Padrão')).toBeInTheDocument();
    expect(within(row('B437')).getByText('Editada')).toBeInTheDocument();
    expect(within(row('X1')).getByText('Personalizada')).toBeInTheDocument();
    expect(within(row('X1')).getByText('-')).toBeInTheDocument();
  });

  it('sends the search only after a pause in the typing', async () => {
    const calls = renderScreen();
    await screen.findByText('A413');
    expect(listCalls(calls).map((c) => new URL(c.url).search)).toEqual(['?search=']);
    const user = userEvent.setup();
    await user.type(screen.getByPlaceholderText('Buscar tipologias...'), 'vis');
    // Typed faster than the pause: nothing asked for yet.
    expect(listCalls(calls)).toHaveLength(1);
    await waitFor(() => expect(listCalls(calls)).toHaveLength(2));
    expect(new URL(listCalls(calls)[1]!.url).search).toBe('?search=vis');
  });

  it.each([
    ['an untouched default', 'A413', ['Editar']],
    ['an edited default', 'B437', ['Editar', 'Restaurar Padrão']],
    ['a user typology', 'X1', ['Editar', 'Excluir']],
  ])('offers on %s: %j', async (_case, code, entries) => {
    renderScreen();
    await screen.findByText(code);
    const { menu } = await openMenu(code);
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((i) => i.textContent),
    ).toEqual(entries);
  });

  it.each([
    ['an untouched default with its own id', 'A413', '/api/typologies/1'],
    ['an edited default with the user’s record', 'B437', '/api/typologies/71'],
  ])('saves %s', async (_case, code, path) => {
    const calls = renderScreen();
    await screen.findByText(code);
    const { user, menu } = await openMenu(code);
    await user.click(within(menu).getByRole('menuitem', { name: 'Editar' }));
    const dialog = await screen.findByRole('dialog', { name: 'Editar Tipologia' });
    await user.clear(within(dialog).getByLabelText('Cor'));
    await user.type(within(dialog).getByLabelText('Cor'), '#1a2B3c');
    await user.click(within(dialog).getByRole('button', { name: 'Salvar' }));
    expect(await screen.findByText('Tipologia atualizada com sucesso!')).toBeInTheDocument();
    const put = calls.find((c) => c.method === 'PUT')!;
    expect(put.path).toBe(path);
    expect(put.body).toEqual({
      code,
      name: ENTRIES.find((e) => e.code === code)!.name,
      description: '',
      deadlineDays: ENTRIES.find((e) => e.code === code)!.deadlineDays,
      colorHex: '#1a2B3c',
    });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(listCalls(calls).length).toBe(2));
  });

  it('refuses a new typology without code or name, then creates it with the colour chosen', async () => {
    const calls = renderScreen();
    await screen.findByText('A413');
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Nova Tipologia' }));
    const dialog = await screen.findByRole('dialog', { name: 'Nova Tipologia' });
    expect(within(dialog).getByLabelText('Prazo (dias)')).toHaveValue(1);
    expect(within(dialog).getByLabelText('Cor')).toHaveValue('#000000');
    await user.click(within(dialog).getByRole('button', { name: 'Criar' }));
    expect(await within(dialog).findByText('Código é obrigatório')).toBeInTheDocument();
    expect(within(dialog).getByText('Nome é obrigatório')).toBeInTheDocument();
    await user.type(within(dialog).getByLabelText('Código'), 'C9');
    await user.type(within(dialog).getByLabelText('Nome'), 'Nova');
    await user.clear(within(dialog).getByLabelText('Prazo (dias)'));
    await user.click(within(dialog).getByRole('button', { name: 'Criar' }));
    expect(await within(dialog).findByText('Invalid input')).toBeInTheDocument();
    await user.type(within(dialog).getByLabelText('Prazo (dias)'), '7');
    fireEvent.change(within(dialog).getByLabelText('Escolher cor'), { target: { value: '#abcdef' } });
    expect(within(dialog).getByLabelText('Cor')).toHaveValue('#abcdef');
    await user.click(within(dialog).getByRole('button', { name: 'Criar' }));
    expect(await screen.findByText('Tipologia criada com sucesso!')).toBeInTheDocument();
    expect(calls.find((c) => c.method === 'POST')!.body).toEqual({
      code: 'C9',
      name: 'Nova',
      description: '',
      deadlineDays: 7,
      colorHex: '#abcdef',
    });
  });

  it('keeps the dialog open with the server’s message when a save fails', async () => {
    renderScreen((call) => (call.method === 'POST' ? jsonResponse(409, { message: 'Código já existe' }) : undefined));
    await screen.findByText('A413');
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Nova Tipologia' }));
    const dialog = await screen.findByRole('dialog');
    await user.type(within(dialog).getByLabelText('Código'), 'A413');
    await user.type(within(dialog).getByLabelText('Nome'), 'Dup');
    await user.click(within(dialog).getByRole('button', { name: 'Criar' }));
    expect(await screen.findByText('Código já existe')).toBeInTheDocument();
    expect(within(screen.getByRole('dialog')).getByLabelText('Código')).toHaveValue('A413');
  });

  it.each([
    ['removes a user typology', 'X1', 'Excluir', '/api/typologies/72'],
    ['restores an edited default by removing the user’s version', 'B437', 'Restaurar Padrão', '/api/typologies/71'],
  ])('%s after a confirmation', async (_case, code, entry, path) => {
    const calls = renderScreen();
    await screen.findByText(code);
    const { user, menu } = await openMenu(code);
    await user.click(within(menu).getByRole('menuitem', { name: entry }));
    const confirm = await screen.findByRole('dialog', { name: 'Excluir Tipologia' });
    const name = ENTRIES.find((e) => e.code === code)!.name;
    expect(
      within(confirm).getByText(`Tem certeza que deseja excluir a tipologia "${name}"? Esta ação não pode ser desfeita.`),
    ).toBeInTheDocument();
    await user.click(within(confirm).getByRole('button', { name: 'Excluir' }));
    expect(await screen.findByText('Tipologia removida com sucesso!')).toBeInTheDocument();
    expect(calls.filter((c) => c.method === 'DELETE').map((c) => c.path)).toEqual([path]);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('keeps the confirmation open when the removal fails', async () => {
    renderScreen((call) => (call.method === 'DELETE' ? jsonResponse(500, { message: 'Tipologia em uso' }) : undefined));
    await screen.findByText('X1');
    const { user, menu } = await openMenu('X1');
    await user.click(within(menu).getByRole('menuitem', { name: 'Excluir' }));
    const confirm = await screen.findByRole('dialog', { name: 'Excluir Tipologia' });
    await user.click(within(confirm).getByRole('button', { name: 'Excluir' }));
    expect(await screen.findByText('Tipologia em uso')).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: 'Excluir Tipologia' })).toBeInTheDocument();
  });

  it('shows a spinner on the confirmation and disables it while the removal runs', async () => {
    const removal = deferred<Answer>();
    renderScreen((call) => (call.method === 'DELETE' ? removal.promise : undefined));
    await screen.findByText('X1');
    const { user, menu } = await openMenu('X1');
    await user.click(within(menu).getByRole('menuitem', { name: 'Excluir' }));
    const confirm = await screen.findByRole('dialog', { name: 'Excluir Tipologia' });
    await user.click(within(confirm).getByRole('button', { name: 'Excluir' }));
    const busy = await within(confirm).findByRole('button', { name: 'Processando...' });
    expect(busy).toBeDisabled();
    expect(busy.querySelector('svg.animate-spin')).not.toBeNull();
    expect(within(confirm).getByRole('button', { name: 'Cancelar' })).toBeDisabled();
    removal.resolve(jsonResponse(200, { data: null }));
    expect(await screen.findByText('Tipologia removida com sucesso!')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('shows "Nenhuma tipologia encontrada" for an empty or failed list', async () => {
    renderScreen(() => jsonResponse(500, {}));
    expect(await screen.findByText('Nenhuma tipologia encontrada')).toBeInTheDocument();
  });
});
