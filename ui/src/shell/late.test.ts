import { describe, expect, it, vi } from 'vitest';
import { lateModule } from './late';

describe('late module', () => {
  it('is read synchronously once it has arrived, tells its listeners once, and is fetched once', async () => {
    const importer = vi.fn(async () => ({ answer: 42 }));
    const late = lateModule(importer);
    const listener = vi.fn();
    late.subscribe(listener);
    expect(late.get()).toBeUndefined();
    const [a, b] = await Promise.all([late.load(), late.load()]);
    expect(a).toBe(b);
    expect(late.get()).toEqual({ answer: 42 });
    expect(listener).toHaveBeenCalledTimes(1);
    expect(importer).toHaveBeenCalledTimes(1);
  });

  it('fetches again after a failed fetch', async () => {
    const importer = vi.fn().mockRejectedValueOnce(new Error('server restarting')).mockResolvedValueOnce({ ok: true });
    const late = lateModule<{ ok: boolean }>(importer);
    await expect(late.load()).rejects.toThrow('server restarting');
    expect(late.get()).toBeUndefined();
    await expect(late.load()).resolves.toEqual({ ok: true });
    expect(importer).toHaveBeenCalledTimes(2);
  });
});
