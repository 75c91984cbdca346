import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const themeCss = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'theme.css'), 'utf8');

/** The theme's HSL triples by variable name. */
function themeColours(css: string): Map<string, [number, number, number]> {
  const out = new Map<string, [number, number, number]>();
  for (const m of css.matchAll(/--([\w-]+):\s*([\d.]+)\s+([\d.]+)%\s+([\d.]+)%\s*;/g))
    out.set(m[1]!, [Number(m[2]), Number(m[3]) / 100, Number(m[4]) / 100]);
  return out;
}

function luminance([h, s, l]: [number, number, number]): number {
  const a = s * Math.min(l, 1 - l);
  const channel = (n: number) => {
    const k = (n + h / 30) % 12;
    const c = l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(0) + 0.7152 * channel(8) + 0.0722 * channel(4);
}

function contrast(a: [number, number, number], b: [number, number, number]): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

describe('the dark theme', () => {
  const colours = themeColours(themeCss);
  it.each(['background', 'card', 'popover', 'muted', 'accent'])('error text reads at 4.5:1 or more on %s', (surface) => {
    expect(contrast(colours.get('error-text')!, colours.get(surface)!)).toBeGreaterThanOrEqual(4.5);
  });

  it('measures as the contrast rule does', () => {
    // Known pairs: white on black, and the former error red on a card, which users could hardly read.
    expect(contrast([0, 0, 1], [0, 0, 0])).toBeCloseTo(21, 5);
    expect(contrast(colours.get('destructive')!, colours.get('card')!)).toBeLessThan(2);
  });
});
