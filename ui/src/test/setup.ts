import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// findBy*/waitFor give up after this long. Their default (1 s) is shorter than a lazily loaded
// screen can take on a busy two-core machine; a test that waits longer than this is stuck, and
// the test timeout (30 s) stays the outer bound.
configure({ asyncUtilTimeout: 15000 });

afterEach(() => {
  cleanup();
  localStorage.clear();
  delete window.__TARVO__;
});
