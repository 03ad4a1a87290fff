'use strict';
// Runs the shipped face scripts, exactly as the page loads them, inside a fresh Node context,
// so the tests exercise the very text the plug-in serves. Scripts touch the DOM only from
// their functions, so loading them needs no document; a test that drives DOM code passes
// its own small stand-ins through `globals`.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const root = path.resolve(__dirname, '..', '..', '..');

// Served name -> file in the source tree: the list the build compiles into the resource table.
const sources = Object.fromEntries(
  fs
    .readFileSync(path.join(root, 'web', 'face-files.txt'), 'utf8')
    .split('\n')
    .filter((line) => line.trim() !== '' && !line.startsWith('#'))
    .map((line) => line.trim().split(/ +/)),
);

function sourceText(name) {
  const rel = sources[name];
  if (!rel) throw new Error(`not a face script: ${name}`);
  return fs.readFileSync(path.join(root, rel), 'utf8');
}

// Loads the named scripts in order into one context and returns it; each script's global
// (`var Name = ...` at its top level) is then a property of the returned object.
function loadFace(names, globals = {}) {
  const context = vm.createContext({ console, setTimeout, clearTimeout, performance, ...globals });
  if (!('window' in globals)) context.window = context;
  for (const name of names) vm.runInContext(sourceText(name), context, { filename: name });
  return context;
}

module.exports = { loadFace, sourceText, sources, root };
