import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { calendarWeeks, monthTitle } from './calendar';
import { ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';
import { DatePicker } from './DatePicker';
import { TimePicker } from './TimePicker';

afterEach(() => {
  vi.useRealTimers();
});

describe('calendar of a month', () => {
  it.each([
    // month, first cell, last cell, weeks
    ['2025-03 (starts on a Saturday)', 2025, 3, '2025-02-23', '2025-04-05', 6],
    ['2015-02 (Sunday to Saturday exactly)', 2015, 2, '2015-02-01', '2015-02-28', 4],
    ['2024-02 (leap year)', 2024, 2, '2024-01-28', '2024-03-02', 5],
    ['2024-12 (into the next year)', 2024, 12, '2024-12-01', '2025-01-04', 5],
    ['2026-01 (from the previous year)', 2026, 1, '2025-12-28', '2026-01-31', 5],
  ])('%s runs from the Sunday before its first day to the Saturday after its last', (_c, year, month, first, last, weeks) => {
    const grid = calendarWeeks(year, month);
    expect(grid).toHaveLength(weeks);
    expect(grid.every((w) => w.length === 7)).toBe(true);
    expect(grid[0]![0]!.iso).toBe(first);
    expect(grid.at(-1)!.at(-1)!.iso).toBe(last);
    const inMonth = grid.flat().filter((d) => d.inMonth);
    expect(inMonth[0]!.day).toBe(1);
    expect(inMonth.map((d) => d.day)).toEqual(Array.from({ length: inMonth.length }, (_, i) => i + 1));
  });

  it('titles the month in Portuguese', () => {
    expect(monthTitle(2025, 3)).toBe('Março de 2025');
    expect(monthTitle(2024, 12)).toBe('Dezembro de 2024');
  });
});

function ControlledDatePicker({ initial = '', onChange }: { initial?: string; onChange?: (v: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <DatePicker
      value={value}
      onChange={(v) => {
        setValue(v);
        onChange?.(v);
      }}
    />
  );
}

describe('date picker', () => {
  it('opens on the chosen month, sets YYYY-MM-DD on a choice and closes; the date can change but not be emptied', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<ControlledDatePicker initial="2025-03-09" onChange={onChange} />);

    const trigger = screen.getByRole('button', { name: '09/03/2025' });
    await user.click(trigger);
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText('Março de 2025')).toBeInTheDocument();
    expect(
      within(dialog)
        .getAllByRole('columnheader')
        .map((h) => h.textContent),
    ).toEqual(['Dom', 'Seg', 'Ter', 'Qua', 'Qui', 'Sex', 'Sáb']);
    expect(within(dialog).getByRole('button', { name: '09/03/2025' })).toHaveAttribute('aria-pressed', 'true');
    // The neighbouring months' days are there, dimmed.
    expect(within(dialog).getByRole('button', { name: '23/02/2025' })).toHaveAttribute('data-outside');

    await user.click(within(dialog).getByRole('button', { name: 'Próximo mês' }));
    expect(within(dialog).getByText('Abril de 2025')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: '15/04/2025' }));

    expect(onChange).toHaveBeenLastCalledWith('2025-04-15');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: '15/04/2025' })).toBeInTheDocument();
    expect(screen.queryByText('Selecione uma data')).not.toBeInTheDocument();
  });

  it('without a date shows the placeholder, opens on today and outlines it', async () => {
    vi.useFakeTimers({ now: new Date(2024, 11, 31, 10, 0), shouldAdvanceTime: true });
    const user = userEvent.setup();
    render(<ControlledDatePicker />);
    await user.click(screen.getByRole('button', { name: 'Selecione uma data' }));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText('Dezembro de 2024')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: '31/12/2024' })).toHaveAttribute('aria-current', 'date');
    await user.click(within(dialog).getByRole('button', { name: 'Mês anterior' }));
    expect(within(dialog).getByText('Novembro de 2024')).toBeInTheDocument();
  });

  it('takes the caller placeholder', () => {
    render(<DatePicker value="" onChange={() => {}} placeholder="Data da visita" />);
    expect(screen.getByRole('button', { name: 'Data da visita' })).toBeInTheDocument();
  });
});

describe('time picker', () => {
  it('shows the placeholder, then HH:mm in 24-hour form as hour and minute are chosen', async () => {
    const user = userEvent.setup();
    function Controlled() {
      const [value, setValue] = useState('');
      return <TimePicker value={value} onChange={setValue} />;
    }
    render(<Controlled />);
    await user.click(screen.getByRole('button', { name: 'Selecione um horário' }));
    await user.click(within(await screen.findByRole('listbox', { name: 'Hora' })).getByRole('option', { name: '17' }));
    expect(screen.getByRole('button', { name: '17:00' })).toBeInTheDocument();
    await user.click(within(screen.getByRole('listbox', { name: 'Minuto' })).getByRole('option', { name: '45' }));
    expect(screen.getByRole('button', { name: '17:45' })).toBeInTheDocument();
    expect(screen.queryByRole('listbox')).not.toBeInTheDocument();
  });

  it('shows a stored time without its seconds and ignores text that is not a time', () => {
    const { rerender } = render(<TimePicker value="08:05:00" onChange={() => {}} placeholder="Horário" />);
    expect(screen.getByRole('button', { name: '08:05' })).toBeInTheDocument();
    rerender(<TimePicker value="25:00" onChange={() => {}} placeholder="Horário" />);
    expect(screen.getByRole('button', { name: 'Horário' })).toBeInTheDocument();
  });
});

describe('confirmation dialog', () => {
  function renderDialog(props: Partial<ConfirmDialogProps> = {}) {
    const onOpenChange = vi.fn();
    const onConfirm = vi.fn();
    render(
      <ConfirmDialog
        open
        onOpenChange={onOpenChange}
        onConfirm={onConfirm}
        title="Excluir OS"
        description="Esta ação não pode ser desfeita."
        {...props}
      />,
    );
    return { onOpenChange, onConfirm };
  }

  it('shows title, text and the default buttons; confirm runs the action', async () => {
    const user = userEvent.setup();
    const { onConfirm, onOpenChange } = renderDialog();
    const dialog = screen.getByRole('dialog', { name: 'Excluir OS' });
    expect(dialog).toHaveAccessibleDescription('Esta ação não pode ser desfeita.');
    await user.click(within(dialog).getByRole('button', { name: 'Confirmar' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it.each([
    ['the cancel button', (u: ReturnType<typeof userEvent.setup>) => u.click(screen.getByRole('button', { name: 'Cancelar' }))],
    ['the close control', (u: ReturnType<typeof userEvent.setup>) => u.click(screen.getByRole('button', { name: 'Fechar' }))],
    ['the Escape key', (u: ReturnType<typeof userEvent.setup>) => u.keyboard('{Escape}')],
  ])('%s closes it without running the action', async (_c, dismiss) => {
    const user = userEvent.setup();
    const { onConfirm, onOpenChange } = renderDialog();
    await dismiss(user);
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('a click outside closes it without running the action', async () => {
    const user = userEvent.setup();
    const { onConfirm, onOpenChange } = renderDialog();
    const overlay = document.querySelector('[data-state="open"]:not([role="dialog"])');
    expect(overlay).not.toBeNull();
    await user.click(overlay!);
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('takes the caller texts, and while work is in progress shows "Processando..." with both buttons disabled', async () => {
    const user = userEvent.setup();
    const { onOpenChange } = renderDialog({ confirmText: 'Excluir', cancelText: 'Voltar', destructive: true, isLoading: true });
    expect(screen.queryByRole('button', { name: 'Excluir' })).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Processando...' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Voltar' })).toBeDisabled();
    await user.keyboard('{Escape}');
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it('draws the destructive confirm button in red', () => {
    renderDialog({ destructive: true, confirmText: 'Excluir' });
    expect(screen.getByRole('button', { name: 'Excluir' }).className).toMatch(/bg-red-600/);
  });
});
