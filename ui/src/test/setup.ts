import { afterEach } from 'vitest';

// Tests of plain rules run in Node without a page; the rest get the DOM matchers and a clean page
// after every test: nothing left mounted, empty storage, no desktop bridge.
if (typeof window !== 'undefined') {
  await import('@testing-library/jest-dom/vitest');
  const { cleanup } = await import('@testing-library/react');
  afterEach(() => {
    cleanup();
    localStorage.clear();
    delete window.__TARVO__;
  });
}
