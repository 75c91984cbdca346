import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// Every script and the style sheet carry a content hash: the server lets browsers keep /assets/*
// for good, so a changed file must change its name.
const SCRIPT_FILE = /^assets\/[A-Za-z0-9_.-]+-[A-Za-z0-9_-]{8}\.js$/;
const STYLE_FILE = /^assets\/index-[A-Za-z0-9_-]{8}\.css$/;
// Too large for the first screen: only ever reached through a dynamic import. (zod: the sign-in
// form checks its two fields with the form library's own rules.)
const LATE_PACKAGES = ['leaflet', 'recharts', 'zod', 'exceljs', '@tanstack/react-virtual'];

// The host compiles every built file into its asset table and the server serves the folder as
// it is, so the build must stay the page, its scripts and one style sheet (plus the two icons
// copied from the public folder): an image, a font or a source map emitted beside them would be
// a file nobody meant to ship. The entry's static imports (what the sign-in screen loads before it
// shows) must not hold the map or the charts.
function scriptsAndOneStyleSheet(): Plugin {
  return {
    name: 'tarvo-scripts-and-one-style-sheet',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const names = Object.keys(bundle).sort();
      const unexpected = names.filter((n) => n !== 'index.html' && !SCRIPT_FILE.test(n) && !STYLE_FILE.test(n));
      const styles = names.filter((n) => STYLE_FILE.test(n));
      if (!names.includes('index.html') || styles.length !== 1 || unexpected.length > 0) {
        this.error(`the build must emit index.html, hashed assets/*.js and one assets/index-*.css; it emitted ${names.join(', ')}`);
      }
      const entries = Object.values(bundle).filter((c) => c.type === 'chunk' && c.isEntry);
      if (entries.length !== 1) this.error(`the build must have one entry script; it has ${entries.length}`);
      const firstScreen = new Set<string>();
      const visit = (fileName: string) => {
        const chunk = bundle[fileName];
        if (firstScreen.has(fileName) || chunk?.type !== 'chunk') return;
        firstScreen.add(fileName);
        chunk.imports.forEach(visit);
      };
      visit(entries[0]!.fileName);
      for (const fileName of firstScreen) {
        const chunk = bundle[fileName];
        if (chunk?.type !== 'chunk') continue;
        const late = Object.keys(chunk.modules).find((id) => LATE_PACKAGES.some((p) => id.includes(`/node_modules/${p}/`)));
        if (late) this.error(`${fileName} is loaded with the first screen but holds ${late}; import it dynamically`);
      }
    },
  };
}

export default defineConfig({
  base: '/',
  publicDir: 'src/assets/icons',
  // The tests need neither: esbuild compiles the JSX, and no style sheet is loaded.
  plugins: process.env.VITEST ? [] : [react(), tailwindcss(), scriptsAndOneStyleSheet()],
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
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: (asset) => (asset.names.some((n) => n.endsWith('.css')) ? 'assets/index-[hash].css' : 'assets/[name][extname]'),
      },
    },
  },
  test: {
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
    unstubGlobals: true,
    // Whole screens render in jsdom; on a two-core machine busy with other work one took over 30 s.
    // A bound for a stuck test, not a speed requirement.
    testTimeout: 120000,
    // Most of a run's time is setting up each file's environment, not running its tests: the
    // rules' tests run in plain Node (a test file that needs the page's globals says so with a
    // "@vitest-environment jsdom" comment) and only the screens get a jsdom. Each test still
    // starts clean: setup.ts unmounts what it rendered, clears storage and restores globals.
    projects: [
      { extends: true, test: { name: 'rules', environment: 'node', include: ['src/**/*.test.ts'] } },
      { extends: true, test: { name: 'screens', environment: 'jsdom', include: ['src/**/*.test.tsx'] } },
    ],
  },
});
