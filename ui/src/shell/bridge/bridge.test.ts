// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { getAppVersion } from './appQueries';
import { invoke, isInsideHost } from './host';
import { openExternal } from './openExternal';

describe('invoke', () => {
  it('is inside the host exactly while the host object is present', () => {
    expect(isInsideHost()).toBe(false);
    window.__TARVO__ = { invoke: async () => null };
    expect(isInsideHost()).toBe(true);
  });

  it('sends an empty argument object by default and resolves with the result', async () => {
    const host = vi.fn(async () => ({ ok: 1 }));
    window.__TARVO__ = { invoke: host };
    await expect(invoke('open_folder_dialog')).resolves.toEqual({ ok: 1 });
    expect(host).toHaveBeenCalledWith('open_folder_dialog', {});
  });

  it.each([
    ['a failure text', 'Source path does not exist: C:\\a', 'Source path does not exist: C:\\a'],
    ['an Error', new Error('boom'), 'boom'],
  ])('rejects with the text when the host rejects with %s', async (_case, reason, text) => {
    window.__TARVO__ = { invoke: async () => Promise.reject(reason) };
    await expect(invoke('merge_move_os_folder', { fromPath: 'a', toPath: 'b' })).rejects.toBe(text);
  });

  it('rejects outside the host', async () => {
    await expect(invoke('open_folder', { path: 'x' })).rejects.toMatch(/not available/);
  });
});

describe('openExternal', () => {
  const url = 'https://wa.me/5581999998888?text=Ol%C3%A1';

  it('asks the host opener and opens no window when it succeeds', async () => {
    const host = vi.fn(async () => null);
    window.__TARVO__ = { invoke: host };
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternal(url);
    expect(host).toHaveBeenCalledWith('opener_open_url', { url });
    expect(open).not.toHaveBeenCalled();
  });

  it.each([
    ['the host opener fails', () => (window.__TARVO__ = { invoke: async () => Promise.reject('no handler') })],
    ['the UI is not inside the host', () => {}],
  ])('opens a new window when %s, silently', async (_case, setUp) => {
    setUp();
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const logged = [vi.spyOn(console, 'error'), vi.spyOn(console, 'warn'), vi.spyOn(console, 'log')];
    await openExternal(url);
    expect(open).toHaveBeenCalledOnce();
    expect(open.mock.calls[0]?.slice(0, 2)).toEqual([url, '_blank']);
    for (const spy of logged) expect(spy).not.toHaveBeenCalled();
  });
});

describe('getAppVersion', () => {
  it('answers the host version, and null outside the host or on failure', async () => {
    await expect(getAppVersion()).resolves.toBeNull();
    const host = vi.fn(async () => '0.1.28');
    window.__TARVO__ = { invoke: host };
    await expect(getAppVersion()).resolves.toBe('0.1.28');
    expect(host).toHaveBeenCalledWith('app_version', {});
    window.__TARVO__ = { invoke: async () => Promise.reject('down') };
    await expect(getAppVersion()).resolves.toBeNull();
  });
});
