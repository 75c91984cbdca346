import { describe, expect, it, vi } from 'vitest';
import { calculateMatrix, calculateVisitTimes, clockText, haversineKm, type GeoPoint, type Matrix } from './arrival';

/** A point `km` kilometres north of `from` along its meridian. */
const north = (from: GeoPoint, km: number): GeoPoint => ({
  latitude: from.latitude + (km / 6371) * (180 / Math.PI),
  longitude: from.longitude,
});
const A: GeoPoint = { latitude: -23.55, longitude: -46.63 };
const noMatrix = () => Promise.reject(new Error('down'));

describe('arrival estimate', () => {
  it('two stops 25 km apart without a matrix: 08:00 and 09:00', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await calculateVisitTimes({ start: null, stops: [A, north(A, 25)], startTime: '08:00' }, noMatrix)).toEqual(['08:00', '09:00']);
    expect(warn).toHaveBeenCalledWith('Failed to get matrix from ORS, using estimation:', expect.any(Error));
    warn.mockRestore();
  });

  it('a start 10 km before the first stop: 08:42, the start itself not listed', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const first = north(A, 10);
    expect(await calculateVisitTimes({ start: A, stops: [first, north(first, 25)], startTime: '08:00:00' }, noMatrix)).toEqual([
      '08:42',
      '09:42',
    ]);
  });

  it('follows the matrix durations, rounding halves up', async () => {
    const matrix: Matrix = {
      durations: [
        [0, 90, 0],
        [90, 0, 1770],
        [0, 0, 0],
      ],
      distances: [
        [0, 1000, 0],
        [1000, 0, 1000],
        [0, 0, 0],
      ],
    };
    const asked = vi.fn(async () => matrix);
    const times = await calculateVisitTimes(
      { start: null, stops: [A, north(A, 1), north(A, 2)], startTime: '07:15', visitMinutes: 30 },
      asked,
    );
    // 1.5 min rounds to 2; 29.5 min rounds to 30.
    expect(times).toEqual(['07:15', '07:47', '08:47']);
    expect(asked).toHaveBeenCalledTimes(1);
  });

  it('ignores a matrix without a non-zero distance', async () => {
    const times = await calculateVisitTimes({ start: null, stops: [A, north(A, 25)], startTime: '08:00' }, async () => ({
      durations: [
        [0, 60],
        [60, 0],
      ],
      distances: [
        [0, 0],
        [0, 0],
      ],
    }));
    expect(times).toEqual(['08:00', '09:00']);
  });

  it('skips stops without coordinates', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await calculateVisitTimes({ start: null, stops: [A, null, north(A, 25)], startTime: '08:00' }, noMatrix)).toEqual([
      '08:00',
      '09:00',
    ]);
  });

  it.each([
    [1450, '00:10'],
    [0, '00:00'],
    [23 * 60 + 59, '23:59'],
    [48 * 60 + 5, '00:05'],
  ])('clock %i reads %s', (minutes, text) => {
    expect(clockText(minutes)).toBe(text);
  });

  it('haversine of one degree of latitude', () => {
    expect(haversineKm({ latitude: 0, longitude: 0 }, { latitude: 1, longitude: 0 })).toBeCloseTo(111.195, 2);
  });
});

describe('matrix client', () => {
  it('asks nothing for fewer than two points', async () => {
    const fetch = vi.fn();
    expect(await calculateMatrix([A], { baseUrl: 'http://x', apiKey: 'k', fetch })).toEqual({ durations: [[0]], distances: [[0]] });
    expect(fetch).not.toHaveBeenCalled();
  });

  it('posts lon/lat pairs with the bare key, also when empty', async () => {
    const fetch = vi.fn(
      async () =>
        new Response(
          JSON.stringify({
            durations: [
              [0, 1],
              [1, 0],
            ],
          }),
          { status: 200 },
        ),
    );
    const result = await calculateMatrix([A, north(A, 1)], { baseUrl: 'http://ors.test/', apiKey: '', fetch });
    expect(result).toEqual({
      durations: [
        [0, 1],
        [1, 0],
      ],
      distances: [],
    });
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('http://ors.test/v2/matrix/driving-car');
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({ Authorization: '', 'Content-Type': 'application/json' });
    expect(JSON.parse(init.body as string)).toEqual({
      locations: [
        [A.longitude, A.latitude],
        [A.longitude, north(A, 1).latitude],
      ],
      metrics: ['distance', 'duration'],
    });
  });

  it('fails on an error status', async () => {
    const fetch = vi.fn(async () => new Response('no', { status: 403 }));
    await expect(calculateMatrix([A, A], { baseUrl: 'http://x', apiKey: '', fetch })).rejects.toThrow('ORS API error: 403');
  });
});
