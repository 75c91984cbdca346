// @vitest-environment jsdom
import { focusManager, QueryObserver } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppQueryClient } from './queryClient';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('query cache settings', () => {
  it('retries a failed fetch once, then reports the failure', async () => {
    const client = createAppQueryClient();
    const fetcher = vi.fn(async () => {
      throw new Error('HTTP_500');
    });
    const observer = new QueryObserver(client, { queryKey: ['os', 'list'], queryFn: fetcher });
    const unsubscribe = observer.subscribe(() => {});
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fetcher).toHaveBeenCalledTimes(2);
    expect(observer.getCurrentResult().status).toBe('error');
    unsubscribe();
  });

  it('serves a result for 5 minutes without a new request, then fetches it again', async () => {
    const client = createAppQueryClient();
    const fetcher = vi.fn(async () => 'data');
    const fetchList = () => client.fetchQuery({ queryKey: ['routes'], queryFn: fetcher });
    await fetchList();
    await vi.advanceTimersByTimeAsync(5 * 60_000 - 1);
    await fetchList();
    expect(fetcher).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2);
    await fetchList();
    expect(fetcher).toHaveBeenCalledTimes(2);
  });

  it('does not fetch again when the window regains focus', async () => {
    const client = createAppQueryClient();
    client.mount();
    const fetcher = vi.fn(async () => 'data');
    const observer = new QueryObserver(client, { queryKey: ['invoicing'], queryFn: fetcher });
    const unsubscribe = observer.subscribe(() => {});
    await vi.advanceTimersByTimeAsync(10 * 60_000); // stale by now
    focusManager.setFocused(false);
    focusManager.setFocused(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(fetcher).toHaveBeenCalledTimes(1);
    unsubscribe();
    client.unmount();
  });
});
