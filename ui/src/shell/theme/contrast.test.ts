import { describe, expect, it } from 'vitest';
import { blend, CARD_SURFACE, contrastRatio, fillUnderWhite, hueOf, parseColor, readableShade, textOnTint, WHITE } from './contrast';

const rgb = (text: string) => parseColor(text)!;
// Shades are whole RGB values: a grey-ish colour's hue moves by a degree or so in rounding.
const sameHue = (a: number, b: number) => expect(Math.abs(a - b)).toBeLessThanOrEqual(3);

describe('readable shades', () => {
  it('measures as the contrast rule does', () => {
    expect(contrastRatio(WHITE, [0, 0, 0])).toBeCloseTo(21, 5);
    // Known figures: white on #EF4444 and on #DC2626.
    expect(contrastRatio(WHITE, rgb('#EF4444'))).toBeCloseTo(3.76, 2);
    expect(contrastRatio(WHITE, rgb('#DC2626'))).toBeCloseTo(4.83, 2);
  });

  it.each(['#3B82F6', '#F59E0B', '#6B7280', '#DC2626', '#8B5CF6', '#10B981', '#EF4444', '#22C55E', '#EAB308', '#1E3A8A', '#000000'])(
    'text in %s on its own tint over the card reads at 4.5:1 or more and keeps its hue',
    (color) => {
      for (const alpha of [0x15 / 255, 0x20 / 255]) {
        const text = textOnTint(color, alpha);
        const background = blend(CARD_SURFACE, rgb(color), alpha);
        expect(contrastRatio(rgb(text), background)).toBeGreaterThanOrEqual(4.5);
        if (hueOf(rgb(color)) !== 0) sameHue(hueOf(rgb(text)), hueOf(rgb(color)));
      }
    },
  );

  it('keeps a colour that already reads, and lightens one that does not', () => {
    expect(readableShade('#10B981', CARD_SURFACE)).toBe('#10B981');
    expect(readableShade('#6B7280', CARD_SURFACE)).not.toBe('#6B7280');
  });

  it.each(['rgb(234 179 8)', 'rgb(249 115 22)', 'rgb(239 68 68)', 'rgb(34 197 94)', '#FFFFFF', '#6B7280'])(
    'a fill of %s under white text is darkened until it reads, hue kept',
    (color) => {
      const fill = rgb(fillUnderWhite(color));
      expect(contrastRatio(WHITE, fill)).toBeGreaterThanOrEqual(4.5);
      sameHue(hueOf(fill), hueOf(rgb(color)));
    },
  );

  it.each(['', 'red', '#12', 'rgb(300 0 0)', 'hsl(0 0% 0%)'])('leaves an unreadable colour text %j as it is', (text) => {
    expect(parseColor(text)).toBeNull();
    expect(textOnTint(text, 0.1)).toBe(text);
    expect(fillUnderWhite(text)).toBe(text);
  });
});
