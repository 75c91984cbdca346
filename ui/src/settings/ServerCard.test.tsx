import { QueryClientProvider } from '@tanstack/react-query';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { ServerChoice, ServerChoiceService } from '../shell/bridge/serverChoice';
import { createAppQueryClient } from '../shell/queryClient';
import { SERVER_DESKTOP_ONLY, ServerCard } from './ServerCard';

const LOCAL: ServerChoice = { choice: 'local', officeAddress: null, active: 'local', activeApiBase: 'http://127.0.0.1:8787/api' };
const OFFICE_BASE = 'https://servidor.example.com/api';

function fakeService(initial: ServerChoice = LOCAL, officeRefusal?: string) {
  let saved = initial;
  return {
    get: vi.fn(async () => saved),
    chooseOffice: vi.fn(async (address: string) => {
      if (officeRefusal) throw officeRefusal;
      saved = { ...saved, choice: 'office', officeAddress: address.startsWith('https://') ? `${address}/api` : address };
      return saved;
    }),
    chooseLocal: vi.fn(async () => {
      saved = { ...saved, choice: 'local' };
      return saved;
    }),
  } satisfies ServerChoiceService;
}

function renderCard(service: ServerChoiceService, insideHost = true) {
  return render(
    <QueryClientProvider client={createAppQueryClient()}>
      <ServerCard service={service} insideHost={insideHost} />
    </QueryClientProvider>,
  );
}

describe('ServerCard', () => {
  it('in a browser says the choice needs the desktop app and asks nothing', async () => {
    const service = fakeService();
    renderCard(service, false);
    expect(await screen.findByText(SERVER_DESKTOP_ONLY)).toBeInTheDocument();
    expect(screen.queryByRole('radio')).not.toBeInTheDocument();
    expect(service.get).not.toHaveBeenCalled();
  });

  it('saves an office server the host accepted, for the next start', async () => {
    const service = fakeService();
    renderCard(service);
    expect(await screen.findByRole('radio', { name: 'Este computador' })).toBeChecked();
    expect(screen.getByTestId('server-in-use')).toHaveTextContent('Em uso agora: este computador.');
    await userEvent.click(screen.getByRole('radio', { name: 'Servidor do escritório' }));
    const save = screen.getByRole('button', { name: 'Verificar e salvar' });
    expect(save).toBeDisabled();
    await userEvent.type(screen.getByLabelText('Endereço do servidor'), '  https://servidor.example.com ');
    await userEvent.click(save);
    await waitFor(() => expect(service.chooseOffice).toHaveBeenCalledWith('https://servidor.example.com'));
    // Still this computer until the app starts again, and the card says so.
    expect(await screen.findByTestId('server-in-use')).toHaveTextContent('Feche e abra o Tarvo');
    expect(screen.getByRole('radio', { name: 'Servidor do escritório' })).toBeChecked();
  });

  it('shows the host’s refusal and keeps what was typed', async () => {
    const service = fakeService(LOCAL, 'O endereço respondeu, mas não é um servidor Tarvo.');
    renderCard(service);
    await userEvent.click(await screen.findByRole('radio', { name: 'Servidor do escritório' }));
    await userEvent.type(screen.getByLabelText('Endereço do servidor'), 'https://outro.example.com');
    await userEvent.click(screen.getByRole('button', { name: 'Verificar e salvar' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('não é um servidor Tarvo');
    expect(screen.getByLabelText('Endereço do servidor')).toHaveValue('https://outro.example.com');
    expect(service.get).toHaveBeenCalledTimes(1);
  });

  it('goes back to this computer in one click, the office address still offered', async () => {
    const service = fakeService({ choice: 'office', officeAddress: OFFICE_BASE, active: 'office', activeApiBase: OFFICE_BASE });
    renderCard(service);
    expect(await screen.findByTestId('server-in-use')).toHaveTextContent(`servidor do escritório (${OFFICE_BASE})`);
    expect(screen.getByLabelText('Endereço do servidor')).toHaveValue(OFFICE_BASE);
    await userEvent.click(screen.getByRole('radio', { name: 'Este computador' }));
    await waitFor(() => expect(service.chooseLocal).toHaveBeenCalledTimes(1));
    expect(await screen.findByRole('radio', { name: 'Este computador' })).toBeChecked();
    await userEvent.click(screen.getByRole('radio', { name: 'Servidor do escritório' }));
    expect(screen.getByLabelText('Endereço do servidor')).toHaveValue(OFFICE_BASE);
  });
});
