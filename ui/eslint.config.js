// Lint of the UI: TypeScript and React-hooks rules, and the boundaries between feature folders.
import js from '@eslint/js';
import importPlugin from 'eslint-plugin-import';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// Each feature imports only the shell and itself; the shell's routes put the features together.
const FEATURES = ['service-orders', 'expenses', 'typologies', 'dashboard', 'settings', 'routes', 'invoicing', 'tools'];

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks, import: importPlugin },
    settings: { 'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js'] } } },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      // Reported, not enforced: some effects depend on a mutation's stable function on purpose.
      'react-hooks/exhaustive-deps': 'warn',
      'import/no-duplicates': 'error',
      'import/no-restricted-paths': [
        'error',
        {
          zones: FEATURES.map((feature) => ({
            target: `./src/${feature}`,
            from: './src',
            except: [`./${feature}`, './shell'],
            message: 'A feature folder imports only shell/ and itself.',
          })),
        },
      ],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['vite.config.ts', 'eslint.config.js'],
    languageOptions: { globals: { ...globals.node } },
  },
);
