// Checks of what a user can read and name on a screen, run in the page: the contrast of every
// visible text against what is painted behind it, and icon-only controls without a name or a
// tooltip.

/**
 * Texts under 4.5:1 inside `rootSelector` (the whole page by default), each with its ratio and
 * colours. A text's colour and the backdrop beside it are both computed by painting the chain of
 * its ancestors (background colours and group opacity) from the page's canvas down; texts over an
 * image or gradient, in disabled controls, or hidden are left out (they cannot be measured or
 * need not be read).
 */
export async function textContrastOffenders(page, rootSelector = 'body', minimum = 4.5) {
  return page.evaluate(
    ([selector, min]) => {
      const parse = (text) => {
        const m = /rgba?\(([^)]+)\)/.exec(text);
        if (!m) return null;
        const parts = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
        return { r: parts[0], g: parts[1], b: parts[2], a: parts.length > 3 ? parts[3] : 1 };
      };
      const over = (below, top) => ({
        r: below.r + (top.r - below.r) * top.a,
        g: below.g + (top.g - below.g) * top.a,
        b: below.b + (top.b - below.b) * top.a,
        a: 1,
      });
      const mix = (below, above, t) => ({ r: below.r + (above.r - below.r) * t, g: below.g + (above.g - below.g) * t, b: below.b + (above.b - below.b) * t, a: 1 });
      const lum = ({ r, g, b }) => {
        const c = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
        return 0.2126 * c(r) + 0.7152 * c(g) + 0.0722 * c(b);
      };
      const ratio = (x, y) => {
        const [hi, lo] = [lum(x), lum(y)].sort((p, q) => q - p);
        return (hi + 0.05) / (lo + 0.05);
      };
      const hex = ({ r, g, b }) => `#${[r, g, b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')}`;
      const canvas = parse(getComputedStyle(document.documentElement).backgroundColor);
      const base = canvas && canvas.a > 0 ? over({ r: 255, g: 255, b: 255, a: 1 }, canvas) : { r: 255, g: 255, b: 255, a: 1 };

      /** Paints the chain root→element over `below`; with `text`, the text's colour last. */
      function paint(chain, i, below, text) {
        const style = getComputedStyle(chain[i]);
        let inner = below;
        const bg = parse(style.backgroundColor);
        if (bg && bg.a > 0) inner = over(inner, bg);
        inner = i + 1 < chain.length ? paint(chain, i + 1, inner, text) : text ? over(inner, text) : inner;
        return mix(below, inner, Number(style.opacity));
      }

      const root = document.querySelector(selector);
      if (!root) return [{ text: `(no ${selector})` }];
      const offenders = [];
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      const seen = new Set();
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!/[\p{L}\p{N}]/u.test(node.data)) continue;
        const el = node.parentElement;
        if (!el || seen.has(el)) continue;
        seen.add(el);
        if (el.closest('script, style, noscript, title, option')) continue;
        if (el.closest(':disabled, [aria-disabled="true"], [data-disabled]')) continue;
        if (!el.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        const box = range.getBoundingClientRect();
        if (box.width <= 1 || box.height <= 1) continue; // screen-reader-only text
        const chain = [];
        let unmeasurable = false;
        for (let e = el; e; e = e.parentElement) {
          const style = getComputedStyle(e);
          if (style.backgroundImage !== 'none' || ['IMG', 'CANVAS', 'VIDEO', 'IFRAME'].includes(e.tagName)) unmeasurable = true;
          if (e.classList?.contains('leaflet-container')) unmeasurable = true;
          chain.unshift(e);
        }
        if (unmeasurable) continue;
        const style = getComputedStyle(el);
        const svgText = el instanceof SVGElement;
        const colour = parse(svgText ? style.fill : style.color);
        if (!colour) continue;
        const back = paint(chain, 0, base, null);
        const front = paint(chain, 0, base, colour);
        const r = ratio(front, back);
        if (r < min) {
          offenders.push({
            text: node.data.trim().slice(0, 40),
            ratio: Math.round(r * 100) / 100,
            colour: hex(front),
            background: hex(back),
            where: `${el.tagName.toLowerCase()}${el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).slice(0, 3).join('.') : ''}`,
          });
        }
      }
      return offenders;
    },
    [rootSelector, minimum],
  );
}

/**
 * The visible icon-only controls (no letter or digit in their visible text) inside `rootSelector`:
 * each marked with data-icon-check="n" for the test to reach it, with its accessible name ("" when
 * it has none) and whether it can be hovered (enabled, not inside a map).
 */
export async function iconOnlyControls(page, rootSelector = 'body') {
  return page.evaluate((selector) => {
    const root = document.querySelector(selector);
    if (!root) return [];
    const textOf = (el) => (el ? (el.textContent ?? '').trim() : '');
    const nameOf = (el) => {
      const labelledBy = el.getAttribute('aria-labelledby');
      if (labelledBy) {
        const text = labelledBy
          .split(/\s+/)
          .map((id) => textOf(document.getElementById(id)))
          .join(' ')
          .trim();
        if (text) return text;
      }
      const label = (el.getAttribute('aria-label') ?? '').trim();
      if (label) return label;
      const alt = [...el.querySelectorAll('img[alt]')].map((i) => i.alt.trim()).join(' ');
      if (alt) return alt;
      return (el.getAttribute('title') ?? '').trim();
    };
    const controls = root.querySelectorAll('button, [role="button"], a[href], [role="menuitem"], [role="tab"]');
    const out = [];
    let n = 0;
    for (const el of controls) {
      if (!el.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
      const box = el.getBoundingClientRect();
      if (box.width < 4 || box.height < 4) continue;
      if (/[\p{L}\p{N}]/u.test(el.innerText ?? '')) continue;
      n += 1;
      el.setAttribute('data-icon-check', String(n));
      const disabled = el.matches(':disabled, [aria-disabled="true"], [data-disabled]');
      out.push({ n, name: nameOf(el), html: el.outerHTML.slice(0, 160), hoverable: !disabled && !el.closest('.leaflet-container, [role="menu"]') });
    }
    return out;
  }, rootSelector);
}

/**
 * Hovers each hoverable icon-only control (one per accessible name) and answers those whose
 * tooltip did not show, as [name, html].
 */
export async function iconControlsWithoutTooltip(page, controls) {
  const missing = [];
  const tried = new Set();
  for (const control of controls) {
    if (!control.hoverable || tried.has(control.name)) continue;
    tried.add(control.name);
    const target = page.locator(`[data-icon-check="${control.n}"]`);
    await target.scrollIntoViewIfNeeded();
    await target.hover();
    const tip = page.locator('[role="tooltip"]').filter({ hasText: /\S/ });
    const shown = await tip
      .first()
      .waitFor({ state: 'attached', timeout: 5000 })
      .then(
        () => true,
        () => false,
      );
    if (!shown) missing.push([control.name, control.html]);
    // Away as a hand moves, in steps: a tooltip stays while the pointer may be heading for it.
    await page.mouse.move(1, 1, { steps: 8 });
    await page.mouse.move(2, 2);
    await tip.first().waitFor({ state: 'detached' });
  }
  return missing;
}
