/**
 * Exact decimal arithmetic for money, which travels as decimal text (1500.00). Adding two amounts
 * in binary floating point can print 0.30000000000000004; these never lose a centavo.
 */

export interface Decimal {
  negative: boolean;
  /** All the digits, without the point. */
  digits: bigint;
  /** Number of digits after the point. */
  scale: number;
}

const PLAIN = /^([+-]?)(\d*)(?:\.(\d*))?$/;

function fromPlainText(text: string): Decimal | null {
  const m = PLAIN.exec(text);
  if (!m) return null;
  const whole = m[2] ?? '';
  const fraction = m[3] ?? '';
  if (whole === '' && fraction === '') return null;
  const digits = BigInt(`${whole}${fraction}` || '0');
  return { negative: m[1] === '-' && digits !== 0n, digits, scale: fraction.length };
}

/**
 * A decimal text or a number as an exact decimal; null for an empty or unreadable value. Text
 * that a plain numeric conversion reads but is not written plainly (1e3) is read through it.
 */
export function parseDecimal(value: unknown): Decimal | null {
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return null;
    return fromPlainText(value.toLocaleString('en-US', { useGrouping: false, maximumFractionDigits: 20 }));
  }
  if (typeof value !== 'string') return null;
  const text = value.trim();
  if (text === '') return null;
  return fromPlainText(text) ?? parseDecimal(Number(text));
}

function rescale(d: Decimal, scale: number): bigint {
  const signed = d.negative ? -d.digits : d.digits;
  return signed * 10n ** BigInt(scale - d.scale);
}

export function addDecimals(a: Decimal, b: Decimal): Decimal {
  const scale = Math.max(a.scale, b.scale);
  const sum = rescale(a, scale) + rescale(b, scale);
  return { negative: sum < 0n, digits: sum < 0n ? -sum : sum, scale };
}

/** Whole centavos, rounding a third decimal half away from zero (0.125 gives 13). */
export function toCents(d: Decimal): number {
  let cents: bigint;
  if (d.scale <= 2) cents = d.digits * 10n ** BigInt(2 - d.scale);
  else {
    const unit = 10n ** BigInt(d.scale - 2);
    cents = d.digits / unit + (2n * (d.digits % unit) >= unit ? 1n : 0n);
  }
  return Number(d.negative ? -cents : cents);
}

export const ZERO: Decimal = Object.freeze({ negative: false, digits: 0n, scale: 0 });

function split(d: Decimal): { whole: string; fraction: string } {
  const text = d.digits.toString().padStart(d.scale + 1, '0');
  return { whole: text.slice(0, text.length - d.scale), fraction: text.slice(text.length - d.scale) };
}

/** The shortest decimal text of the amount: 1750.50 gives 1750.5, 1500.00 gives 1500. */
export function toShortestText(d: Decimal): string {
  const { whole, fraction } = split(d);
  const kept = fraction.replace(/0+$/, '');
  return `${d.negative ? '-' : ''}${whole}${kept === '' ? '' : `.${kept}`}`;
}

/**
 * Brazilian grouping with at least two decimals and no rounding: "." between thousands, "," before
 * the decimals (1234.5 gives 1.234,50; 0.125 gives 0,125).
 */
export function toBrazilianText(d: Decimal): string {
  const { whole, fraction } = split(d);
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  const decimals = fraction.replace(/0+$/, '').padEnd(2, '0');
  return `${d.negative ? '-' : ''}${grouped},${decimals}`;
}

/** "R$ 1.234,56" (at least two decimals), or "-" when the value is empty or unreadable. */
export function formatOSMoney(value: Decimal | string | number | null | undefined): string {
  const d = typeof value === 'object' && value !== null ? value : parseDecimal(value);
  return d ? `R$ ${toBrazilianText(d)}` : '-';
}
