import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

const SCRIPT_FILE = 'assets/index.js';
const STYLE_FILE = 'assets/index.css';

// The host compiles the built files into its executable and serves them from a fixed table, so
// the build must stay exactly one script and one style sheet (plus the page and the two icons
// copied from the public folder). Fail the build rather than ship an extra chunk or asset.
function singleScriptAndStyleSheet(): Plugin {
  return {
    name: 'tarvo-single-script-and-style-sheet',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const names = Object.keys(bundle).sort();
      const expected = [SCRIPT_FILE, STYLE_FILE, 'index.html'].sort();
      if (names.join('\n') !== expected.join('\n')) {
        this.error(`the build must emit only ${expected.join(', ')}; it emitted ${names.join(', ')}`);
      }
    },
  };
}

export default defineConfig({
  base: '/',
  publicDir: 'src/assets/icons',
  plugins: [react(), tailwindcss(), singleScriptAndStyleSheet()],
  build: {
    outDir: 'dist',
    sourcemap: false,
    cssCodeSplit: false,
    modulePreload: false,
    // Images and fonts referenced from code or CSS (e.g. map marker images) become data URLs.
    assetsInlineLimit: () => true,
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: SCRIPT_FILE,
        chunkFileNames: SCRIPT_FILE,
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith('.css')) ? STYLE_FILE : 'assets/[name][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    unstubGlobals: true,
    // Whole screens render in jsdom; on a busy two-core machine one can take several seconds.
    testTimeout: 30000,
  },
});
