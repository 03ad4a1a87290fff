'use strict';
// The knobs and the keyboard, as sliders answer it everywhere: Home and End go to the ends,
// PageUp and PageDown move a tenth of the travel. Inside the plug-in (bridge stand-in) every
// key sends one value and no gesture; in a plain browser the knob shows the same values.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { session, state, sent, deliver, until } = require('./support/harness');

let s;
before(async () => {
  s = await session();
});
after(async () => {
  await s?.close();
});

// Label, default text in the tooltip, then key and the value it gives, in order from the default.
const KNOBS = [
  [
    'Threshold',
    '\u221226.0 dB',
    [
      ['End', 0],
      ['PageDown', -8],
      ['Home', -80],
      ['PageUp', -72],
    ],
  ],
  [
    'Range',
    '40.0 dB',
    [
      ['Home', 0],
      ['PageUp', 8],
      ['End', 80],
      ['PageDown', 72],
    ],
  ],
  [
    'Release',
    '180 ms',
    [
      ['Home', 5],
      ['PageUp', 5 * Math.pow(800, 0.1)],
      ['End', 4000],
      ['PageDown', 4000 / Math.pow(800, 0.1)],
    ],
  ],
];
const DEFAULTS = { threshold: -26, range: 40, release: 180 };

const knob = (page, label) => page.locator(`.liteKnob[aria-label="${label}"]`);
const near = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) <= 1e-6 * Math.max(1, Math.abs(expected)), `${what}: ${actual}, not ${expected}`);

test('inside the plug-in each of Home, End, PageUp and PageDown sends one value and opens no gesture', async () => {
  const { page, close } = await s.open({ hosted: true, width: 900, height: 560 });
  try {
    await until(page, () => window.__vtBridge.sent.some((m) => m.t === 'ready'));
    await deliver(page, state({ p: DEFAULTS }));
    for (const [label, , keys] of KNOBS) {
      const id = label.toLowerCase();
      await knob(page, label).focus();
      for (const [key, expected] of keys) {
        const before = (await sent(page, 'set')).length;
        await page.keyboard.press(key);
        await until(page, (n) => window.__vtBridge.sent.filter((m) => m.t === 'set').length > n, before);
        const sets = (await sent(page, 'set')).slice(before);
        assert.equal(sets.length, 1, `${label} ${key}: ${JSON.stringify(sets)}`);
        assert.equal(sets[0].id, id);
        near(sets[0].v, expected, `${label} ${key}`);
      }
    }
    assert.deepEqual(await sent(page, 'grab'), []);
  } finally {
    await close();
  }
});

test('in the browser the keys move the knobs the same way, and each knob says how to get back', async () => {
  const { page, errors, close } = await s.open({ via: 'http' });
  try {
    for (const [label, shown, keys] of KNOBS) {
      const k = knob(page, label);
      assert.equal(await k.getAttribute('title'), `${label} \u2014 double-click returns it to its default, ${shown}`);
      await k.focus();
      for (const [key, expected] of keys) {
        await page.keyboard.press(key);
        near(Number(await k.getAttribute('aria-valuenow')), expected, `${label} ${key}`);
      }
      await k.dblclick();
      near(Number(await k.getAttribute('aria-valuenow')), DEFAULTS[label.toLowerCase()], `${label} double-click`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
