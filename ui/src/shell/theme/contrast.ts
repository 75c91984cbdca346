/**
 * Readable text in a given hue: the contrast rule (relative luminance, 4.5:1 for text) and the
 * shade of a colour that reaches it on the theme's dark surfaces. Status, deadline and typology
 * colours (the last chosen by users) are kept as hues; only their lightness moves for text.
 */

export type Rgb = readonly [number, number, number];

/** The minimum for text of any size, with a small margin for the surfaces a badge may sit on. */
export const TEXT_CONTRAST = 4.5;
const MARGIN = 0.15;

/** The theme's card surface, hsl(160 20% 7%): what badges, pills and rows sit on. */
export const CARD_SURFACE: Rgb = [14, 21, 19];
export const WHITE: Rgb = [255, 255, 255];

/** "#RGB", "#RRGGBB" or "#RRGGBBAA" (alpha ignored), or "rgb(r g b)" / "rgb(r, g, b)"; null otherwise. */
export function parseColor(text: string): Rgb | null {
  const t = text.trim();
  let m = /^#([0-9a-f]{3})$/i.exec(t);
  if (m) return [...m[1]!].map((c) => parseInt(c + c, 16)) as unknown as Rgb;
  m = /^#([0-9a-f]{6})(?:[0-9a-f]{2})?$/i.exec(t);
  if (m) return [0, 2, 4].map((i) => parseInt(m![1]!.slice(i, i + 2), 16)) as unknown as Rgb;
  m = /^rgba?\(\s*(\d{1,3})[\s,]+(\d{1,3})[\s,]+(\d{1,3})\s*(?:[,/][^)]*)?\)$/i.exec(t);
  if (m) {
    const rgb = [Number(m[1]), Number(m[2]), Number(m[3])];
    return rgb.every((n) => n <= 255) ? (rgb as unknown as Rgb) : null;
  }
  return null;
}

/** The hue in degrees (0 for greys). */
export function hueOf([r, g, b]: Rgb): number {
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  if (d === 0) return 0;
  const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return (h * 60 + 360) % 360;
}

export function toHex([r, g, b]: Rgb): string {
  return `#${[r, g, b].map((n) => Math.round(n).toString(16).padStart(2, '0')).join('')}`.toUpperCase();
}

export function luminance([r, g, b]: Rgb): number {
  const channel = (v: number) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

export function contrastRatio(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

/** `over` painted at `alpha` (0–1) on `under`. */
export function blend(under: Rgb, over: Rgb, alpha: number): Rgb {
  return [0, 1, 2].map((i) => under[i]! + (over[i]! - under[i]!) * alpha) as unknown as Rgb;
}

/**
 * The colour itself when it reads on `background`, else the first shade of its hue (mixed toward
 * white on a dark background, toward black on a light one) that does. An unreadable colour text
 * is returned as it is.
 */
export function readableShade(color: string, background: Rgb, min: number = TEXT_CONTRAST): string {
  const rgb = parseColor(color);
  if (!rgb) return color;
  const toward: Rgb = luminance(background) < 0.18 ? WHITE : [0, 0, 0];
  for (let step = 0; step <= 20; step += 1) {
    const shade = blend(rgb, toward, step / 20);
    if (contrastRatio(shade, background) >= min + MARGIN) return step === 0 ? color : toHex(shade);
  }
  return toHex(toward);
}

/** A fill of the colour's hue, darkened until white text on it reads. */
export function fillUnderWhite(color: string, min: number = TEXT_CONTRAST): string {
  const rgb = parseColor(color);
  if (!rgb) return color;
  for (let step = 0; step <= 20; step += 1) {
    const shade = blend(rgb, [0, 0, 0], step / 20);
    if (contrastRatio(WHITE, shade) >= min + MARGIN) return step === 0 ? color : toHex(shade);
  }
  return '#000000';
}

/** Text in the colour on a fill of the same colour at `alpha` (0–1) over a card: its readable shade. */
export function textOnTint(color: string, alpha: number): string {
  const rgb = parseColor(color);
  if (!rgb) return color;
  return readableShade(color, blend(CARD_SURFACE, rgb, alpha));
}
