// Lint of the UI: TypeScript and React-hooks rules, the layers (app, features, shell) and no import cycles.
import js from '@eslint/js';
import importPlugin from 'eslint-plugin-import';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// Layers of the UI, top down: app/ (the entry and the routes: the composition root that puts the
// features together), the feature folders (each imports only the shell and itself), and shell/
// (what every feature shares, importing no feature). No import runs upwards, and none in a circle.
const FEATURES = ['service-orders', 'expenses', 'typologies', 'dashboard', 'settings', 'routes', 'invoicing', 'tools'];

// Tests that render the whole application reach it through app/ (renderApp.test-support).
const layerZones = (testFiles) => [
  ...FEATURES.map((feature) => ({
    target: `./src/${feature}`,
    from: './src',
    except: [`./${feature}`, './shell', ...(testFiles ? ['./app'] : [])],
    message: 'A feature folder imports only shell/ and itself.',
  })),
  {
    target: './src/shell',
    from: './src',
    except: ['./shell', ...(testFiles ? ['./app'] : [])],
    message: 'shell/ imports no feature: the application root (app/) hands features in.',
  },
];

const TEST_FILES = ['src/**/*.test.{ts,tsx}', 'src/**/*.test-support.{ts,tsx}'];

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks, import: importPlugin },
    settings: {
      // The import rules read our TypeScript files themselves (no-cycle follows their imports).
      'import/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js'] } },
      // Packages are not read: nothing checked here looks inside them, and parsing them is most of the cost.
      'import/ignore': ['node_modules'],
    },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      // Reported, not enforced: some effects depend on a mutation's stable function on purpose.
      'react-hooks/exhaustive-deps': 'warn',
      'import/no-duplicates': 'error',
      'import/no-restricted-paths': ['error', { zones: layerZones(false) }],
      // Cycles among our own files; packages are not followed (that would parse node_modules).
      'import/no-cycle': ['error', { ignoreExternal: true }],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: TEST_FILES,
    rules: { 'import/no-restricted-paths': ['error', { zones: layerZones(true) }] },
  },
  {
    files: ['vite.config.ts', 'eslint.config.js'],
    languageOptions: { globals: { ...globals.node } },
  },
);
