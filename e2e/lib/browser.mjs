// Headless Chromium for the browser suites: Debian's build, no background traffic, and a fresh
// throw-away profile per launch (playwright creates and removes it).
import { chromium } from 'playwright-core';

export const chromiumPath = process.env.TARVO_CHROMIUM ?? '/usr/bin/chromium';

export const chromiumArgs = [
  '--no-sandbox',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-gpu',
  '--no-first-run',
];

/** `extraArgs` adds switches (a benchmark's host rules, say). */
export function launchChromium(extraArgs = []) {
  return chromium.launch({ executablePath: chromiumPath, headless: true, args: [...chromiumArgs, ...extraArgs] });
}
