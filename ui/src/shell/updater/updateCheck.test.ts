// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../toasts';
import { page, startUpdateCheck, useUpdateStore, UPDATE_CHECK_INTERVAL_MS } from './updateCheck';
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

function installHost(invoke: Invoke) {
  const spy = vi.fn(invoke);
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
  useUpdateStore.setState({ status: 'idle', progress: 0, newVersion: null });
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
    expect(useUpdateStore.getState()).toMatchObject({ status: 'available', newVersion: '0.1.29' });
    expect(toasts.info).toHaveBeenCalledTimes(1);
    const [title, options] = toasts.info.mock.calls[0]!;
    expect(title).toBe('Nova versão disponível: 0.1.29');
    expect(options).toMatchObject({ description: 'Clique para atualizar agora.', duration: 10_000, action: { label: 'Atualizar' } });

    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS - 1);
    expect(host).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(host).toHaveBeenCalledTimes(2);
    expect(toasts.info).toHaveBeenCalledTimes(2);

    stop();
    await vi.advanceTimersByTimeAsync(5 * UPDATE_CHECK_INTERVAL_MS);
    expect(host).toHaveBeenCalledTimes(2);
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
    expect(host).toHaveBeenCalledTimes(25);
    expect(errors).toHaveBeenCalledTimes(25);
    expect(toasts.info).not.toHaveBeenCalled();
    expect(toasts.error).not.toHaveBeenCalled();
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

  it('counts download events as progress capped at 99, then reports the install and reloads', async () => {
    let finish: () => void = () => {};
    const host = installHost(async (command) =>
      command === 'updater_check' ? update : new Promise<null>((ok) => (finish = () => ok(null))),
    );
    const reload = vi.spyOn(page, 'reload').mockImplementation(() => {});
    const channel = await clickUpdate(host);
    expect(useUpdateStore.getState().status).toBe('downloading');
    expect(toasts.info).toHaveBeenLastCalledWith('Baixando atualização...', { duration: Infinity });

    emit(channel, { event: 'Started', data: { contentLength: 1000 } });
    emit('another-channel', { event: 'Progress', data: { chunkLength: 1 } });
    emit(channel, { event: 'Progress', data: { chunkLength: 10 } });
    expect(useUpdateStore.getState().progress).toBe(4);
    for (let i = 0; i < 78; i += 1) emit(channel, { event: 'Progress', data: { chunkLength: 10 } });
    expect(useUpdateStore.getState().progress).toBe(99);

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

  it('reports a failed install with the error toast and keeps running', async () => {
    const host = installHost(async (command) =>
      command === 'updater_check' ? update : Promise.reject("the update's signature is not valid: the signature was made with another key"),
    );
    const reload = vi.spyOn(page, 'reload').mockImplementation(() => {});
    await clickUpdate(host);
    expect(useUpdateStore.getState().status).toBe('error');
    expect(errors).toHaveBeenCalledWith(
      'Error installing update:',
      "the update's signature is not valid: the signature was made with another key",
    );
    expect(toasts.dismiss).toHaveBeenCalledWith();
    expect(toasts.error).toHaveBeenCalledWith('Erro ao instalar atualização');
    expect(toasts.success).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(5000);
    expect(reload).not.toHaveBeenCalled();
  });
});
