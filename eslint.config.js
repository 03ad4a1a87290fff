'use strict';
// A small rule set on purpose: names that are never declared, names that are never used,
// and text run as code. Layout is Prettier's job (scripts/check-style.sh runs both).
const globals = require('globals');

// The one global each face script defines, used by the scripts loaded after it.
const faceGlobals = {
  Vantrel: 'writable',
  VantrelWorklet: 'readonly',
  VTHost: 'readonly',
  VTLite: 'readonly',
  VTWindow: 'readonly',
  VTGateDsp: 'readonly',
  VTGateLite: 'readonly',
  // A product's optional finish script, used when its page loads one.
  VTFinish: 'readonly',
};

const rules = {
  'no-undef': 'error',
  // Caught errors are named for ES5's sake (the face's scripts) even where unused; a rest
  // pattern's siblings are the names it leaves out.
  'no-unused-vars': ['error', { caughtErrors: 'none', ignoreRestSiblings: true }],
  'no-eval': 'error',
  'no-implied-eval': 'error',
  'no-new-func': 'error',
};

module.exports = [
  { ignores: ['.cache/', 'build*/', 'node_modules/', 'out/'] },
  {
    // The face: plain scripts in the page; their top-level names are the globals above.
    files: ['Shared/web/**/*.js', 'web/**/*.js', 'tests/webview/page/**/*.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.browser, ...faceGlobals } },
    rules: { ...rules, 'no-unused-vars': ['error', { ...rules['no-unused-vars'][1], vars: 'local' }] },
  },
  {
    // The preview's frame and script gate: their processor functions run in the audio worklet.
    files: ['Shared/web/vantrel-worklet.js', 'web/gate-dsp.js'],
    languageOptions: { globals: globals.audioWorklet },
  },
  {
    // Node: the tests, benchmarks and set-up scripts, CommonJS.
    files: ['tests/**/*.js', 'bench/**/*.js', 'scripts/**/*.js', 'eslint.config.js'],
    ignores: ['tests/webview/page/**'],
    languageOptions: { sourceType: 'commonjs', globals: globals.node },
    rules,
  },
  {
    // Functions these pass to the browser run inside the page.
    files: ['tests/browser/**/*.js', 'bench/face/**/*.js'],
    languageOptions: { globals: { ...globals.browser, ...faceGlobals } },
  },
];
