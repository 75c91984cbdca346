import { act, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppToaster, toast } from '.';

afterEach(() => {
  act(() => {
    toast.dismiss();
  });
  vi.useRealTimers();
});

function toastItems() {
  return Array.from(document.querySelectorAll<HTMLElement>('[data-sonner-toast]'));
}

describe('toast area', () => {
  it('sits at the top right and gives every toast but a loading one a close button', async () => {
    render(<AppToaster />);
    act(() => {
      toast.success('Salvo');
      toast.loading('Importando...');
    });
    const saved = (await screen.findByText('Salvo')).closest<HTMLElement>('[data-sonner-toast]')!;
    const loading = screen.getByText('Importando...').closest<HTMLElement>('[data-sonner-toast]')!;
    expect(saved.dataset.yPosition).toBe('top');
    expect(saved.dataset.xPosition).toBe('right');
    expect(saved.dataset.type).toBe('success');
    expect(within(saved).queryByRole('button')).not.toBeNull();
    expect(within(loading).queryByRole('button')).toBeNull();
  });

  it('shows at most three toasts at once', async () => {
    render(<AppToaster />);
    act(() => {
      for (const n of [1, 2, 3, 4, 5]) toast.info(`Aviso ${n}`);
    });
    await screen.findByText('Aviso 5');
    expect(toastItems().filter((t) => t.dataset.visible === 'true')).toHaveLength(3);
  });

  it('closes a toast after 4 seconds but keeps a loading toast until it is dismissed', async () => {
    // Sonner dismisses on the next animation frame, so frames are faked along with the timers.
    vi.useFakeTimers({
      toFake: ['setTimeout', 'clearTimeout', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame'],
    });
    render(<AppToaster />);
    let handle: string | number = 0;
    act(() => {
      toast.error('Falhou');
      handle = toast.loading('Aguarde');
    });
    await act(() => vi.advanceTimersByTimeAsync(3900));
    expect(screen.queryByText('Falhou')).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1500));
    expect(screen.queryByText('Falhou')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(screen.queryByText('Aguarde')).not.toBeNull();
    act(() => {
      toast.dismiss(handle);
    });
    // One step lets the dismissal render; the next runs the exit animation's timer it starts.
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(screen.queryByText('Aguarde')).toBeNull();
  });
});
