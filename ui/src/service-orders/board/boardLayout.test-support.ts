/** A layout for the status board under jsdom, and a keyboard drag, for tests. */
import { act, fireEvent, screen } from '@testing-library/react';
import { vi } from 'vitest';
import { STATUS_TABLE } from '../../shell/records';

// jsdom lays nothing out, so the board is given a layout: seven columns side by side, 300 px
// apart, and each column's cards stacked 100 px apart. Fixed elements (the dragged copy) sit
// where their style puts them.
function rectOf(el: Element, columnHeight: number): DOMRect {
  const html = el as HTMLElement;
  const box = (left: number, top: number, width: number, height: number) =>
    ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON: () => ({}) }) as DOMRect;
  if (html.dataset?.status) {
    const i = STATUS_TABLE.findIndex((s) => s.status === html.dataset.status);
    return box(i * 300, 0, 280, columnHeight);
  }
  if (html.dataset?.osId) {
    const column = html.closest<HTMLElement>('[data-status]')!;
    const i = STATUS_TABLE.findIndex((s) => s.status === column.dataset.status);
    const j = Array.from(column.querySelectorAll('[data-os-id]')).indexOf(html);
    return box(i * 300 + 10, 60 + j * 100, 260, 90);
  }
  // The dragged copy is measured through its only child.
  const fixed = [html, html.parentElement].find((e) => e?.style?.position === 'fixed');
  if (fixed) {
    const { left, top, width, height } = fixed.style;
    return box(parseFloat(left) || 0, parseFloat(top) || 0, parseFloat(width) || 0, parseFloat(height) || 0);
  }
  return box(0, 0, 0, 0);
}

/** Gives every column (800 px tall unless told) and card of the board a place on screen. */
export function layOutBoard({ columnHeight = 800 } = {}) {
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    return rectOf(this, columnHeight);
  });
}

/** Picks a card up with the keyboard, moves it by arrow keys and, unless told not to, drops it with Space. */
export async function keyboardDrag(label: string, arrows: string[], { drop = true } = {}) {
  const el = screen.getByRole('button', { name: label });
  el.focus();
  fireEvent.keyDown(el, { key: ' ', code: 'Space' });
  // The drag listens to the keyboard from the next turn of the event loop on.
  await act(() => new Promise((r) => setTimeout(r, 0)));
  for (const arrow of arrows) {
    fireEvent.keyDown(document.activeElement ?? document, { key: arrow, code: arrow });
    await act(async () => undefined);
  }
  if (drop) {
    fireEvent.keyDown(document.activeElement ?? document, { key: ' ', code: 'Space' });
    await act(async () => undefined);
  }
}
