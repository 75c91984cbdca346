// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';

type ShownToast = { id: string | number; title?: unknown; type?: string; dismiss?: boolean };

describe('toasts asked for before the toast code has arrived', () => {
  it('are shown in order when it arrives, and a handle given out meanwhile dismisses its toast', async () => {
    // A fresh copy of the module: the test set-up has already fetched the shared one's code.
    vi.resetModules();
    const { toast, toastCode } = await import('./toast');
    expect(toastCode.get()).toBeUndefined();

    toast.success('Salvo');
    const loading = toast.loading('Importando...');
    toast.error('Falhou', { id: 'kept-id' });
    toast.dismiss(loading);
    expect(toast.info('Aviso')).not.toBe(loading);

    const sonner = await toastCode.load();
    await vi.waitFor(() => expect(sonner.toast.getHistory()).toHaveLength(4));
    const history = sonner.toast.getHistory() as ShownToast[];
    expect(history.filter((t) => !t.dismiss).map((t) => [t.title, t.type])).toEqual([
      ['Salvo', 'success'],
      ['Importando...', 'loading'],
      ['Falhou', 'error'],
      ['Aviso', 'info'],
    ]);
    expect(history.find((t) => t.title === 'Importando...')!.id).toBe(loading);
    expect(history.find((t) => t.title === 'Falhou')!.id).toBe('kept-id');
    expect(sonner.toast.getToasts().map((t) => (t as ShownToast).title)).toEqual(['Salvo', 'Falhou', 'Aviso']);

    // Once the code is here, a toast goes straight through.
    const direct = toast.warning('Depois');
    expect((sonner.toast.getHistory() as ShownToast[]).at(-1)).toMatchObject({ id: direct, title: 'Depois' });
  });
});
