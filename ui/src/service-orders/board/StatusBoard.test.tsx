import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppToaster, toast } from '../../shell/toasts';
import { STATUS_TABLE } from '../../shell/records';
import { keyboardDrag, layOutBoard } from './boardLayout.test-support';
import type { ServiceOrder } from '../../shell/records';
import { StatusBoard } from './StatusBoard';

beforeEach(() => {
  layOutBoard();
});

afterEach(() => {
  act(() => {
    toast.dismiss();
  });
});

const ORDERS: ServiceOrder[] = [
  { id: 1, identifierNumber: 'OS-REC', status: 'Recebida', customerPhone: '11 91234-5678' },
  { id: 2, identifierNumber: 'OS-AND', status: 'Em Andamento' },
  { id: 3, identifierNumber: 'OS-VEN', status: 'Vencida', deadlineStatus: 'expired' },
  { id: 4, identifierNumber: 'OS-CAN', status: 'Cancelada' },
  { id: 5, identifierNumber: 'OS-ASS', status: 'Assinatura Pendente' },
];

function renderBoard(orders: ServiceOrder[] = ORDERS) {
  const onChangeStatus = vi.fn(async () => undefined);
  const onOpen = vi.fn();
  render(
    <>
      <StatusBoard orders={orders} loading={false} onOpen={onOpen} onChangeStatus={onChangeStatus} now={new Date('2024-03-06T12:00:00')} />
      <AppToaster />
    </>,
  );
  return { onChangeStatus, onOpen };
}

const card = (label: string) => screen.getByRole('button', { name: label });
const column = (title: string) => screen.getByRole('region', { name: title });
const columnTitles = () => Array.from(document.querySelectorAll('[data-status]')).map((c) => c.getAttribute('aria-label'));
const marks = () => Object.fromEntries(STATUS_TABLE.map((s) => [s.status, column(s.columnTitle).dataset.mark]));

describe('status board', () => {
  it('puts each card in the column of its status, counted, and leaves unknown statuses out', () => {
    renderBoard([...ORDERS, { id: 9, identifierNumber: 'OS-ARQ', status: 'Arquivada' }]);
    expect(within(column('Recebidas')).getByRole('button', { name: 'OS-REC' })).toBeInTheDocument();
    expect(within(column('Vencidas')).getByTestId('column-count')).toHaveTextContent('1');
    expect(within(column('Concluídas')).getByText('Nenhuma OS')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'OS-ARQ' })).toBeNull();
    expect(columnTitles()).toEqual(STATUS_TABLE.map((s) => s.columnTitle));
  });

  it('shows on each card its fee plus its travel allowance, each 0 when missing', () => {
    renderBoard([
      { id: 11, identifierNumber: 'OS-PARTES', status: 'Recebida', value: '1500.00', offsetValue: '250.5', totalValue: '1750.50' },
      { id: 12, identifierNumber: 'OS-IMPORTADA', status: 'Recebida', totalValue: '2300.00' },
      { id: 13, identifierNumber: 'OS-ZERO', status: 'Recebida' },
    ]);
    expect(card('OS-PARTES')).toHaveTextContent('R$ 1.750,50valor');
    // The card adds the two parts only: an imported order that knows only its total shows 0.
    expect(card('OS-IMPORTADA')).toHaveTextContent('R$ 0,00');
    expect(card('OS-IMPORTADA')).not.toHaveTextContent('valor');
    expect(card('OS-ZERO')).toHaveTextContent('R$ 0,00');
    expect(card('OS-ZERO')).not.toHaveTextContent('valor');
  });

  it('refuses a "Vencida" card on "Em Andamento" with the rule’s toast and no call', async () => {
    const { onChangeStatus } = renderBoard();
    await keyboardDrag('OS-VEN', ['ArrowLeft', 'ArrowLeft'], { drop: false });
    // The screen-reader announcement tells where the card is.
    expect(screen.getByText('OS-VEN sobre Em Andamento.')).toBeInTheDocument();
    expect(column('Em Andamento').dataset.mark).toBe('none');
    expect(marks()).toEqual({
      Recebida: 'none',
      'Em Andamento': 'none',
      Pausada: 'none',
      Vencida: 'none',
      'Assinatura Pendente': 'allowed',
      Concluída: 'allowed',
      Cancelada: 'none',
    });
    fireEvent.keyDown(document.activeElement ?? document, { key: ' ', code: 'Space' });
    const message = await screen.findByText('Uma OS vencida só pode ser movida para Concluída ou Assinatura Pendente');
    expect(message.closest('[data-sonner-toast]')).toHaveStyle({ background: '#DC2626', color: '#FFFFFF' });
    expect(onChangeStatus).not.toHaveBeenCalled();
    expect(marks()['Assinatura Pendente']).toBe('none');
  });

  it('moves a "Vencida" card to "Assinatura Pendente" without confirmation, the column under it marked stronger', async () => {
    const { onChangeStatus } = renderBoard();
    await keyboardDrag('OS-VEN', ['ArrowRight'], { drop: false });
    expect(marks()['Assinatura Pendente']).toBe('allowed-over');
    expect(within(column('Assinatura Pendente')).queryByText('Solte aqui')).toBeNull();
    fireEvent.keyDown(document.activeElement ?? document, { key: ' ', code: 'Space' });
    await waitFor(() => expect(onChangeStatus).toHaveBeenCalledWith(3, 'Assinatura Pendente'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('offers "Solte aqui" in the empty columns a card may be dropped on', async () => {
    renderBoard();
    await keyboardDrag('OS-REC', [], { drop: false });
    expect(within(column('Concluídas')).getByText('Solte aqui')).toBeInTheDocument();
    expect(Object.values(marks()).every((m) => m !== 'none')).toBe(true);
  });

  it('marks no column for a "Cancelada" card and refuses every drop', async () => {
    const { onChangeStatus } = renderBoard();
    await keyboardDrag('OS-CAN', ['ArrowLeft'], { drop: false });
    expect(Object.values(marks()).every((m) => m === 'none')).toBe(true);
    expect(within(column('Concluídas')).getByText('Nenhuma OS')).toBeInTheDocument();
    fireEvent.keyDown(document.activeElement ?? document, { key: ' ', code: 'Space' });
    expect(await screen.findByText('Uma OS cancelada não pode ser movida para outro status')).toBeInTheDocument();
    expect(onChangeStatus).not.toHaveBeenCalled();
  });

  it('asks before cancelling: "Não, manter" drops the move, "Sim, cancelar" makes it', async () => {
    const { onChangeStatus } = renderBoard();
    const toCancelled = ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight'];
    // From "Em Andamento" to "Cancelada": five columns to the right.
    await keyboardDrag('OS-AND', toCancelled);
    let confirm = await screen.findByRole('dialog');
    expect(within(confirm).getByText('Confirmar cancelamento')).toBeInTheDocument();
    expect(
      within(confirm).getByText(
        'Ao marcar esta OS como Cancelada, ela não poderá ser movida para nenhuma outra categoria e nenhuma funcionalidade poderá ser executada nela. Tem certeza que deseja continuar?',
      ),
    ).toBeInTheDocument();
    await userEvent.click(within(confirm).getByRole('button', { name: 'Não, manter' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(onChangeStatus).not.toHaveBeenCalled();

    await keyboardDrag('OS-AND', toCancelled);
    confirm = await screen.findByRole('dialog');
    await userEvent.click(within(confirm).getByRole('button', { name: 'Sim, cancelar' }));
    expect(onChangeStatus).toHaveBeenCalledWith(2, 'Cancelada');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('refuses an "Assinatura Pendente" card on "Cancelada" without asking', async () => {
    const { onChangeStatus } = renderBoard();
    await keyboardDrag('OS-ASS', ['ArrowRight', 'ArrowRight'], { drop: false });
    expect(screen.getByText('OS-ASS sobre Cancelada.')).toBeInTheDocument();
    fireEvent.keyDown(document.activeElement ?? document, { key: ' ', code: 'Space' });
    expect(await screen.findByText('Uma OS em assinatura pendente só pode ser movida para Concluída ou Vencida')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onChangeStatus).not.toHaveBeenCalled();
  });

  it.each([800, 2000])('carries a card one column per arrow press in columns %i px tall', async (columnHeight) => {
    layOutBoard({ columnHeight });
    const { onChangeStatus } = renderBoard();
    await keyboardDrag('OS-REC', ['ArrowRight'], { drop: false });
    // Far below, a tall column's centre is further than the card's own place next door.
    expect(marks()['Em Andamento']).toBe('allowed-over');
    fireEvent.keyDown(document.activeElement ?? document, { key: 'ArrowRight', code: 'ArrowRight' });
    await act(async () => undefined);
    expect(marks()['Pausada']).toBe('allowed-over');
    fireEvent.keyDown(document.activeElement ?? document, { key: ' ', code: 'Space' });
    await waitFor(() => expect(onChangeStatus).toHaveBeenCalledWith(1, 'Pausada'));
  });

  it('does nothing when a card is dropped back on its own column', async () => {
    const { onChangeStatus } = renderBoard();
    await keyboardDrag('OS-REC', []);
    await keyboardDrag('OS-REC', ['ArrowRight', 'ArrowLeft']);
    expect(onChangeStatus).not.toHaveBeenCalled();
    expect(document.querySelector('[data-sonner-toast]')).toBeNull();
  });

  it('opens nothing after a drag cancelled with Escape, by pointer or keyboard; the next click or Enter opens', async () => {
    const { onOpen } = renderBoard();
    const el = card('OS-REC');
    // Pressed, moved 20 px (the drag starts after 5 px), Escape, then released on the card later
    // than the moment the drag library swallows clicks for.
    fireEvent.pointerDown(el, { isPrimary: true, button: 0, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(document, { isPrimary: true, button: 0, clientX: 120, clientY: 100 });
    await act(async () => undefined);
    expect(within(column('Concluídas')).getByText('Solte aqui')).toBeInTheDocument();
    fireEvent.keyDown(document, { key: 'Escape', code: 'Escape' });
    await act(async () => undefined);
    expect(within(column('Concluídas')).getByText('Nenhuma OS')).toBeInTheDocument();
    await act(() => new Promise((r) => setTimeout(r, 100)));
    fireEvent.pointerUp(el, { isPrimary: true, button: 0, clientX: 120, clientY: 100 });
    fireEvent.click(el);
    expect(onOpen).not.toHaveBeenCalled();

    await keyboardDrag('OS-AND', ['ArrowRight'], { drop: false });
    fireEvent.keyDown(document.activeElement ?? document, { key: 'Escape', code: 'Escape' });
    await act(async () => undefined);
    expect(within(column('Concluídas')).getByText('Nenhuma OS')).toBeInTheDocument();
    fireEvent.keyUp(document.activeElement ?? document, { key: 'Escape', code: 'Escape' });
    expect(onOpen).not.toHaveBeenCalled();

    // A new press is a new action.
    fireEvent.keyDown(card('OS-AND'), { key: 'Enter', code: 'Enter' });
    expect(onOpen).toHaveBeenLastCalledWith(ORDERS[1]);
    await userEvent.click(card('OS-REC'));
    expect(onOpen).toHaveBeenLastCalledWith(ORDERS[0]);
  });

  it('names the WhatsApp button in a tooltip on hover and on keyboard focus, gone when left', async () => {
    renderBoard();
    const button = within(card('OS-REC')).getByRole('button', { name: 'Abrir WhatsApp' });
    expect(screen.queryByRole('tooltip')).toBeNull();
    await userEvent.hover(button);
    expect(await screen.findByRole('tooltip')).toHaveTextContent('Abrir WhatsApp');
    await userEvent.unhover(button);
    expect(screen.queryByRole('tooltip')).toBeNull();
    act(() => button.focus());
    expect(await screen.findByRole('tooltip')).toHaveTextContent('Abrir WhatsApp');
    act(() => button.blur());
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  it('opens a card on click or Enter, but not from its WhatsApp button', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const { onOpen } = renderBoard();
    await userEvent.click(within(card('OS-REC')).getByRole('button', { name: 'Abrir WhatsApp' }));
    expect(open).toHaveBeenCalledWith('https://wa.me/5511912345678', '_blank', 'noopener');
    expect(onOpen).not.toHaveBeenCalled();
    await userEvent.click(card('OS-REC'));
    expect(onOpen).toHaveBeenCalledWith(ORDERS[0]);
    fireEvent.keyDown(card('OS-AND'), { key: 'Enter', code: 'Enter' });
    expect(onOpen).toHaveBeenLastCalledWith(ORDERS[1]);
  });
});
