import { afterEach } from 'vitest';

// Tests of plain rules run in Node without a page; the rest get the DOM matchers and a clean page
// after every test: nothing left mounted, empty storage, no desktop bridge.
if (typeof window !== 'undefined') {
  await import('@testing-library/jest-dom/vitest');
  const { cleanup, configure } = await import('@testing-library/react');
  // findBy*/waitFor give up after this long. Their default (1 s) is shorter than a lazily loaded
  // screen can take on a busy two-core machine; a test that waits longer than this is stuck, and
  // the test timeout (30 s) stays the outer bound.
  configure({ asyncUtilTimeout: 15000 });
  afterEach(() => {
    cleanup();
    localStorage.clear();
    delete window.__TARVO__;
  });
}
