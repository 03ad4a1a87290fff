'use strict';
// The browser preview's settings tables against the plug-in's, from one source: the golden
// program writes the engine's settings table and the Lite mapping into the golden file, and
// every script table must match it except for the differences listed here, on purpose, once.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadFace } = require('./support/load-face');
const { worklet } = require('./support/gate-worklet');

const golden = JSON.parse(fs.readFileSync(path.join(__dirname, 'golden', 'gate.json'), 'utf8'));
const engine = Object.fromEntries(golden.settings.map((s) => [s.id, s]));

// What the preview does differently, and why. Anything else that differs is drift.
const INTENDED = {
  hold: { min: 0 }, // the preview's hold runs from 0, without the plug-in's 1.05 ms floor
  out: { min: -48, max: 48 }, // the preview's OUTPUT spans ±48 dB, the plug-in's ±24 dB
};

const f32 = Math.fround;
const KIND = { float: 'number', choice: 'option', toggle: 'switch' };

// The plug-in's row as the script frame should declare it.
function expectedDeclaration(row) {
  const kind = KIND[row.kind];
  if (kind === 'switch') return { kind, def: row.def > 0.5 };
  if (kind === 'option') {
    const options = row.choices.map((c) => c.toLowerCase());
    return { kind, options, def: options[row.def] };
  }
  return { kind, min: f32(row.min), max: f32(row.max), def: f32(row.def), ...INTENDED[row.id] };
}

// A declaration as plain values of this realm (the worklet scope has arrays of its own).
function asDeclared(d) {
  if (d.kind === 'switch') return { kind: d.kind, def: d.def };
  if (d.kind === 'option') return { kind: d.kind, options: Array.from(d.options), def: d.def };
  return { kind: d.kind, min: f32(d.min), max: f32(d.max), def: f32(d.def) };
}

test('the script gate and frame declare the engine settings with their ranges and defaults', () => {
  const decls = new (worklet(48000)['vantrel-gate'])({}).decls;
  assert.deepStrictEqual(Object.keys(decls).sort(), Object.keys(engine).sort());
  for (const id of Object.keys(engine)) {
    assert.deepStrictEqual(asDeclared(decls[id]), expectedDeclaration(engine[id]), id);
  }
});

test('the Lite face shows the settings the plug-in shows and holds the rest where it does', () => {
  const G = loadFace(['vantrel.js', 'vt-host.js', 'vt-window.js', 'vt-lite.js', 'gate-lite.js']).VTGateLite;
  // The kit adds bypass to the knobs itself, as the On/Off button.
  assert.deepStrictEqual([...G.KNOBS.map((k) => k.id), 'bypass'], golden.lite.shown);
  for (const knob of G.KNOBS) {
    const row = engine[knob.id];
    assert.deepStrictEqual([f32(knob.min), f32(knob.max), f32(knob.def)], [f32(row.min), f32(row.max), f32(row.def)], knob.id);
    // Times and frequencies travel on a logarithmic knob, as on the host's slider.
    assert.strictEqual(knob.log === true, row.style === 'time' || row.style === 'log', knob.id);
  }
  const held = Object.fromEntries(Object.entries(golden.lite.held).filter(([id]) => !golden.lite.shown.includes(id)));
  assert.deepStrictEqual(Object.keys(G.FIXED).sort(), Object.keys(held).sort());
  for (const [id, value] of Object.entries(held)) {
    const fixed = G.FIXED[id];
    assert.strictEqual(typeof fixed === 'number' ? f32(fixed) : fixed, typeof value === 'number' ? f32(value) : value, id);
  }
});
