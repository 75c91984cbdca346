import { QueryClientProvider } from '@tanstack/react-query';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppQueryClient } from '../shell/queryClient';
import { useSessionStore } from '../shell/session/sessionStore';
import type { BackupService, BackupStatus } from '../shell/settings/backups';
import { toast } from '../shell/toasts';
import { BackupCard } from './BackupCard';

const COPY = { name: 'tarvo-2026-12-17-230509.db.gz', takenAt: 1_797_548_709, size: 3 * 1024 * 1024, automatic: true };
const STATUS: BackupStatus = {
  available: true,
  folder: '/home/ana/.local/share/com.tarvo.desktop/Backups',
  folderChangeable: true,
  restoreAllowed: true,
  lastGood: COPY,
  lastFailureAt: null,
  lastFailure: null,
  copies: [COPY],
};

function fakeService(status: BackupStatus = STATUS, restoreFails?: string) {
  return {
    status: vi.fn(async () => status),
    backupNow: vi.fn(async () => COPY),
    setFolder: vi.fn(async (folder: string) => ({ ...status, folder })),
    restore: vi.fn(async () => {
      if (restoreFails) throw new Error(restoreFails);
      return { serviceOrders: 3, safetyCopy: 'tarvo-x-antes-de-restaurar.db.gz' };
    }),
  } satisfies BackupService;
}

function renderCard(service: BackupService) {
  return render(
    <QueryClientProvider client={createAppQueryClient()}>
      <BackupCard service={service} />
    </QueryClientProvider>,
  );
}

beforeEach(() => {
  useSessionStore.getState().setUser({ name: 'Ana', email: 'ana@example.com' } as never, 'access', 'refresh');
});

describe('BackupCard', () => {
  it('shows the last good copy and takes one on request', async () => {
    const service = fakeService();
    renderCard(service);
    expect(await screen.findByTestId('backup-last-good')).toHaveTextContent('(3,0 MB)');
    await userEvent.click(screen.getByRole('button', { name: 'Fazer backup agora' }));
    await waitFor(() => expect(service.backupNow).toHaveBeenCalledTimes(1));
  });

  it('restores a listed copy only once confirmed, then signs out', async () => {
    const service = fakeService();
    renderCard(service);
    const restoreButton = await screen.findByRole('button', { name: /Restaurar backup de/ });

    await userEvent.click(restoreButton);
    let dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveTextContent('serão substituídos');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Cancelar' }));
    expect(service.restore).not.toHaveBeenCalled();
    expect(useSessionStore.getState().isAuthenticated).toBe(true);

    await userEvent.click(restoreButton);
    dialog = await screen.findByRole('dialog');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Confirmar' }));
    await waitFor(() => expect(service.restore).toHaveBeenCalledWith({ name: COPY.name }));
    await waitFor(() => expect(useSessionStore.getState().isAuthenticated).toBe(false));
  });

  it('says a refused file and keeps the session', async () => {
    const error = vi.spyOn(toast, 'error');
    const service = fakeService(STATUS, 'Backup recusado: O arquivo não é um backup do Tarvo. Nada foi alterado.');
    renderCard(service);
    await userEvent.type(await screen.findByLabelText('Arquivo de backup'), '/tmp/outro.db');
    await userEvent.click(screen.getByRole('button', { name: 'Restaurar arquivo' }));
    await userEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Confirmar' }));
    await waitFor(() => expect(error).toHaveBeenCalled());
    expect(service.restore).toHaveBeenCalledWith({ path: '/tmp/outro.db' });
    expect(useSessionStore.getState().isAuthenticated).toBe(true);
  });

  it('saves a new folder, and offers none to change when the server fixes it', async () => {
    const service = fakeService();
    const { unmount } = renderCard(service);
    const input = await screen.findByLabelText('Pasta de backups');
    await userEvent.clear(input);
    await userEvent.type(input, '/home/ana/OneDrive/Tarvo');
    await userEvent.click(screen.getByRole('button', { name: 'Salvar pasta' }));
    await waitFor(() => expect(service.setFolder).toHaveBeenCalledWith('/home/ana/OneDrive/Tarvo'));
    unmount();

    renderCard(fakeService({ ...STATUS, folderChangeable: false }));
    expect(await screen.findByLabelText('Pasta de backups')).toHaveAttribute('readonly');
    expect(screen.queryByRole('button', { name: 'Salvar pasta' })).toBeNull();
  });

  it('offers no restore on a server that other computers reach', async () => {
    renderCard(fakeService({ ...STATUS, restoreAllowed: false }));
    expect(await screen.findByText(/a restauração é feita no próprio servidor/)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /Restaurar backup de/ })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Restaurar arquivo' })).toBeNull();
  });

  it('leaves a PostgreSQL server to its administrator', async () => {
    renderCard(fakeService({ ...STATUS, available: false }));
    expect(await screen.findByText(/pg_dump/)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Fazer backup agora' })).toBeNull();
  });
});
