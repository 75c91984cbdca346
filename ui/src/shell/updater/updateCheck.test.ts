// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../toasts';
import { failureReason, page, startUpdateCheck, useUpdateStore, UPDATE_CHECK_INTERVAL_MS } from './updateCheck';
import { UPDATER_EVENT, type UpdateMetadata } from './updaterApi';

const update: UpdateMetadata = {
  rid: 3,
  currentVersion: '0.1.28',
  version: '0.1.29',
  date: '2025-03-01T12:00:00Z',
  body: 'Correções',
  rawJson: {},
};

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

/** A host that answers `invoke`; "updater_status" answers `status` (updates on by default). */
function installHost(invoke: Invoke, status: unknown = { enabled: true, reason: null }) {
  const spy = vi.fn((command: string, args: Record<string, unknown>) =>
    command === 'updater_status' ? Promise.resolve(status) : invoke(command, args),
  );
  window.__TARVO__ = { invoke: spy };
  return spy;
}

function emit(channel: unknown, message: unknown) {
  window.dispatchEvent(new CustomEvent(UPDATER_EVENT, { detail: { channel, message } }));
}

function spyToasts() {
  return {
    info: vi.spyOn(toast, 'info').mockReturnValue(1),
    success: vi.spyOn(toast, 'success').mockReturnValue(2),
    error: vi.spyOn(toast, 'error').mockReturnValue(3),
    dismiss: vi.spyOn(toast, 'dismiss').mockReturnValue(0),
  };
}

let toasts: ReturnType<typeof spyToasts>;
let errors: ReturnType<typeof vi.spyOn>;
let stop: () => void = () => {};

beforeEach(() => {
  vi.useFakeTimers();
  useUpdateStore.setState({ status: 'idle', progress: 0, newVersion: null, disabledReason: null, received: 0, total: null });
  toasts = spyToasts();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  stop();
  vi.useRealTimers();
});

async function settle() {
  await vi.advanceTimersByTimeAsync(0);
}

describe('update check', () => {
  it('does nothing in a plain browser, now or hourly', async () => {
    stop = startUpdateCheck();
    await vi.advanceTimersByTimeAsync(3 * UPDATE_CHECK_INTERVAL_MS);
    expect(useUpdateStore.getState().status).toBe('idle');
    expect(toasts.info).not.toHaveBeenCalled();
    expect(errors).not.toHaveBeenCalled();
  });

  it('shows the toast with the new version at start and again at each hourly run', async () => {
    const host = installHost(async () => update);
    stop = startUpdateCheck();
    await settle();
    expect(host).toHaveBeenCalledWith('updater_check', {});
    expect(host).toHaveBeenCalledWith('updater_status', {});
    expect(useUpdateStore.getState()).toMatchObject({ status: 'available', newVersion: '0.1.29' });
    expect(toasts.info).toHaveBeenCalledTimes(1);
    const [title, options] = toasts.info.mock.calls[0]!;
    expect(title).toBe('Nova versão disponível: 0.1.29');
    expect(options).toMatchObject({ description: 'Clique para atualizar agora.', duration: 10_000, action: { label: 'Atualizar' } });

    const checks = () => host.mock.calls.filter(([command]) => command === 'updater_check').length;
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS - 1);
    expect(checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks()).toBe(2);
    expect(toasts.info).toHaveBeenCalledTimes(2);

    stop();
    await vi.advanceTimersByTimeAsync(5 * UPDATE_CHECK_INTERVAL_MS);
    expect(checks()).toBe(2);
  });

  it('goes back to idle without a toast when there is no newer version', async () => {
    installHost(async () => null);
    stop = startUpdateCheck();
    await settle();
    expect(useUpdateStore.getState().status).toBe('idle');
    expect(toasts.info).not.toHaveBeenCalled();
  });

  it('logs one console line per failed run and never shows a toast', async () => {
    const host = installHost(async () => Promise.reject('request to https://u/updates.json failed: Connection refused'));
    stop = startUpdateCheck();
    await settle();
    expect(useUpdateStore.getState().status).toBe('error');
    expect(errors).toHaveBeenCalledExactlyOnceWith(
      'Error checking for updates:',
      'request to https://u/updates.json failed: Connection refused',
    );
    await vi.advanceTimersByTimeAsync(24 * UPDATE_CHECK_INTERVAL_MS);
    expect(host.mock.calls.filter(([command]) => command === 'updater_check')).toHaveLength(25);
    expect(errors).toHaveBeenCalledTimes(25);
    expect(toasts.info).not.toHaveBeenCalled();
    expect(toasts.error).not.toHaveBeenCalled();
  });

  it('with updates off in this installation, says why and never checks', async () => {
    const reason = 'Esta instalação foi gerada sem a chave de assinatura das atualizações';
    const host = installHost(async () => update, { enabled: false, reason });
    vi.spyOn(console, 'info').mockImplementation(() => {});
    stop = startUpdateCheck();
    await settle();
    await vi.advanceTimersByTimeAsync(3 * UPDATE_CHECK_INTERVAL_MS);
    expect(useUpdateStore.getState()).toMatchObject({ status: 'disabled', disabledReason: reason });
    expect(host.mock.calls.map(([command]) => command)).toEqual(['updater_status']);
    expect(toasts.info).not.toHaveBeenCalled();
  });
});

describe('install', () => {
  async function clickUpdate(host: ReturnType<typeof installHost>) {
    stop = startUpdateCheck();
    await settle();
    const options = toasts.info.mock.calls[0]![1] as unknown as { action: { onClick: () => void } };
    options.action.onClick();
    await settle();
    const call = host.mock.calls.find(([command]) => command === 'updater_download_and_install');
    expect(call?.[1]).toMatchObject({ rid: 3, channel: expect.any(String) });
    return (call![1] as { channel: string }).channel;
  }

  it('shows the bytes and the percentage of a download of known size, then reports the install and reloads', async () => {
    let finish: () => void = () => {};
    const host = installHost(async (command) =>
      command === 'updater_check' ? update : new Promise<null>((ok) => (finish = () => ok(null))),
    );
    const reload = vi.spyOn(page, 'reload').mockImplementation(() => {});
    const channel = await clickUpdate(host);
    expect(useUpdateStore.getState().status).toBe('downloading');
    expect(toasts.info).toHaveBeenLastCalledWith('Baixando atualização...', expect.objectContaining({ duration: Infinity }));

    const size = 2 * 1024 * 1024;
    emit(channel, { event: 'Started', data: { contentLength: size } });
    emit('another-channel', { event: 'Progress', data: { chunkLength: size } });
    emit(channel, { event: 'Progress', data: { chunkLength: size / 4 } });
    expect(useUpdateStore.getState()).toMatchObject({ progress: 25, received: size / 4, total: size });
    expect(toasts.info).toHaveBeenLastCalledWith(
      'Baixando atualização...',
      expect.objectContaining({ description: '0,5 MB de 2,0 MB (25%)', duration: Infinity }),
    );
    emit(channel, { event: 'Progress', data: { chunkLength: (size * 3) / 4 } });
    expect(useUpdateStore.getState().progress).toBe(99);
    expect(toasts.info).toHaveBeenLastCalledWith(
      'Baixando atualização...',
      expect.objectContaining({ description: '2,0 MB de 2,0 MB (100%)' }),
    );

    finish();
    await settle();
    expect(useUpdateStore.getState()).toMatchObject({ status: 'ready', progress: 100 });
    expect(toasts.dismiss).toHaveBeenCalledWith();
    expect(toasts.success).toHaveBeenCalledWith('Atualização instalada!');
    expect(toasts.info).toHaveBeenLastCalledWith('Reiniciando o aplicativo...', { duration: 3000 });
    await vi.advanceTimersByTimeAsync(1999);
    expect(reload).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(reload).toHaveBeenCalledOnce();
    emit(channel, { event: 'Progress', data: { chunkLength: 10 } });
    expect(useUpdateStore.getState().progress).toBe(100);
  });

  it('without a known size counts the events, capped at 99, and shows the bytes received', async () => {
    const host = installHost(async (command) => (command === 'updater_check' ? update : new Promise<null>(() => {})));
    const channel = await clickUpdate(host);
    emit(channel, { event: 'Started', data: { contentLength: null } });
    emit(channel, { event: 'Progress', data: { chunkLength: 300 * 1024 } });
    expect(useUpdateStore.getState().progress).toBe(4);
    expect(toasts.info).toHaveBeenLastCalledWith('Baixando atualização...', expect.objectContaining({ description: '0,3 MB recebidos' }));
    for (let i = 0; i < 78; i += 1) emit(channel, { event: 'Progress', data: { chunkLength: 10 } });
    expect(useUpdateStore.getState().progress).toBe(99);
  });

  it('reports a failed install with the error toast and its reason, and keeps running', async () => {
    const failure = "assinatura inválida\nthe update's signature is not valid: the signature was made with another key";
    const host = installHost(async (command) => (command === 'updater_check' ? update : Promise.reject(failure)));
    const reload = vi.spyOn(page, 'reload').mockImplementation(() => {});
    await clickUpdate(host);
    expect(useUpdateStore.getState().status).toBe('error');
    expect(errors).toHaveBeenCalledWith('Error installing update:', failure);
    expect(toasts.dismiss).toHaveBeenCalledWith();
    expect(toasts.error).toHaveBeenCalledWith('Erro ao instalar atualização', { description: 'Assinatura inválida' });
    expect(toasts.success).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(5000);
    expect(reload).not.toHaveBeenCalled();
  });
});

describe('failure reason', () => {
  it.each([
    ['the first line of a host failure', 'servidor não respondeu\nrequest to https://u failed: timeout', 'Servidor não respondeu'],
    ['a failure without a reason line', 'the desktop host bridge is not available', 'Falha inesperada; tente novamente mais tarde'],
    ['an Error object', new Error('espaço insuficiente no disco\nno space left'), 'Espaço insuficiente no disco'],
    ['nothing readable', { odd: true }, 'Falha inesperada; tente novamente mais tarde'],
  ])('%s', (_, failure, line) => {
    expect(failureReason(failure)).toBe(line);
  });
});
