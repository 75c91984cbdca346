/** Runs `fn` with the process in another time zone (Node applies a change of TZ at once). */
export function inTimeZone<T>(timeZone: string, fn: () => T): T {
  const before = process.env.TZ;
  process.env.TZ = timeZone;
  try {
    return fn();
  } finally {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  }
}

/** Zones either side of UTC, far enough apart that a midnight UTC instant falls on different days. */
export const TIME_ZONES = [
  'UTC',
  'America/Sao_Paulo',
  'America/Los_Angeles',
  'Pacific/Honolulu',
  'Asia/Tokyo',
  'Pacific/Kiritimati',
] as const;
