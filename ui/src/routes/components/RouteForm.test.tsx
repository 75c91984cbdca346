import { QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeFetch, jsonResponse } from '../../shell/api/fakeFetch.test-support';
import { createAppQueryClient } from '../../shell/queryClient';
import type { Route } from '../types';
import { FORM_RESET_DELAY_MS, RouteForm } from './RouteForm';

function Host({ route }: { route: Route | null }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        abrir
      </button>
      <RouteForm open={open} route={route} routes={[]} onClose={() => setOpen(false)} />
    </>
  );
}

function renderForm(route: Route | null = null) {
  const fake = fakeFetch((call) => (call.path === '/api/routes' ? jsonResponse(200, { data: [] }) : jsonResponse(404, {})));
  vi.stubGlobal('fetch', fake.fetch);
  render(
    <QueryClientProvider client={createAppQueryClient()}>
      <Host route={route} />
    </QueryClientProvider>,
  );
  return fake.calls;
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const dialog = () => screen.getByRole('dialog');

describe('route form', () => {
  it('upper-cases the plate, and empties its fields only after the close has finished', async () => {
    const user = userEvent.setup({ delay: null, advanceTimers: (ms) => vi.advanceTimersByTime(ms) });
    vi.useFakeTimers({ shouldAdvanceTime: true });
    renderForm();
    const plate = () => within(dialog()).getByLabelText('Placa do Veículo') as HTMLInputElement;
    await user.type(plate(), 'abc1d23');
    expect(plate().value).toBe('ABC1D23');
    await user.click(within(dialog()).getByRole('button', { name: 'Cancelar' }));
    // Opened again within the delay, the entries are still there.
    await user.click(screen.getByRole('button', { name: 'abrir' }));
    expect(plate().value).toBe('ABC1D23');
    await user.click(within(dialog()).getByRole('button', { name: 'Cancelar' }));
    act(() => vi.advanceTimersByTime(FORM_RESET_DELAY_MS));
    await user.click(screen.getByRole('button', { name: 'abrir' }));
    expect(plate().value).toBe('');
  }, 30000);

  it('editing shows the stored route, its orders in stop order and its title', async () => {
    const user = userEvent.setup({ delay: null });
    renderForm({
      id: 4,
      status: 'Planejada',
      routeDate: '2030-05-06',
      startTime: '07:30:00',
      endTime: '17:00',
      visitDurationMinutes: 45,
      routeServiceOrders: [{ serviceOrderId: 8 }, { serviceOrderId: 5 }],
    });
    expect(within(dialog()).getByText('Atualize os detalhes da rota.')).toBeInTheDocument();
    expect((within(dialog()).getByLabelText('Tempo por Visita (min)') as HTMLSelectElement).value).toBe('45');
    await user.click(within(dialog()).getByRole('tab', { name: 'OS (2)' }));
    expect(
      within(dialog())
        .getAllByText(/^#\d+$/)
        .map((e) => e.textContent),
    ).toEqual(['#8', '#5']);
    await user.click(within(dialog()).getByRole('tab', { name: 'Básico' }));
    await waitFor(() => expect(within(dialog()).getByRole('button', { name: 'Salvar Alterações' })).toBeEnabled());
  }, 30000);
});
