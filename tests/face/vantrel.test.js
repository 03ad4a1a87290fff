'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadFace } = require('./support/load-face.js');

const { Vantrel } = loadFace(['vantrel.js']);

test('parseNum reads the number that leads typed text', () => {
  const cases = [
    ['2.4k', 2400],
    ['250 hz', 250],
    ['-3.5 dB', -3.5],
    ['  +12  ', 12],
    ['1.5 K', 1500],
    ['3 kHz', 3000],
    ['.5', 0.5],
    ['7.', 7],
    ['0', 0],
    [' -0.25k', -250],
    ['12abc', 12],
    [42, 42],
  ];
  for (const [text, want] of cases) assert.strictEqual(Vantrel.parseNum(text), want, JSON.stringify(text));
  for (const text of ['dB 3', 'abc', '', '   ', '-', '+k', 'k5', '- 3', null, undefined]) {
    assert.ok(Number.isNaN(Vantrel.parseNum(text)), JSON.stringify(text));
  }
});

test('fmtHz switches units and decimals at 100, 1000 and 10000', () => {
  const cases = [
    [9990, '9.99 kHz'],
    [12500, '12.5 kHz'],
    [99.5, '99.5 Hz'],
    [440, '440 Hz'],
    [1000, '1.00 kHz'],
    [10000, '10.0 kHz'],
    [100, '100 Hz'],
    [20, '20.0 Hz'],
    [999.4, '999 Hz'],
  ];
  for (const [f, want] of cases) assert.strictEqual(Vantrel.fmtHz(f), want, String(f));
});

test('fmtDb signs zero and positives, plain hyphen for negatives', () => {
  const cases = [
    [[0], '+0.0 dB'],
    [[-3], '-3.0 dB'],
    [[6.25, 2], '+6.25 dB'],
    [[-12.345, 0], '-12 dB'],
    [[1.5, 'x'], '+1.5 dB'],
    [[1.5, 1000], '+1.50000000000000000000 dB'],
  ];
  for (const [args, want] of cases) assert.strictEqual(Vantrel.fmtDb(...args), want, JSON.stringify(args));
});

test('knob travel: log mid-travel is the geometric mean, linear is the midpoint', () => {
  const log = Vantrel.travel(5, 4000, 'log');
  assert.ok(Math.abs(log.value(0.5) - Math.sqrt(5 * 4000)) < 1e-9);
  assert.ok(Math.abs(log.pos(141.42135623730951) - 0.5) < 1e-12);
  const lin = Vantrel.travel(-80, 0);
  assert.strictEqual(lin.value(0.5), -40);
  assert.strictEqual(lin.pos(-20), 0.75);
  // A log travel that cannot be logarithmic stays linear rather than giving NaN.
  assert.strictEqual(Vantrel.travel(0, 10, 'log').value(0.5), 5);
});

test('knob arcs: empty when the ends meet, large-arc flag past 180 degrees', () => {
  assert.strictEqual(Vantrel.arcPath(0.3, 0.30005, 50), '');
  const flag = (p) => p.split(' ')[7];
  assert.strictEqual(flag(Vantrel.arcPath(0, 0.6, 50)), '0');
  assert.strictEqual(flag(Vantrel.arcPath(0, 0.7, 50)), '1');
  // Ends are ordered: reversed positions draw the same arc.
  assert.strictEqual(Vantrel.arcPath(0.9, 0.1, 50), Vantrel.arcPath(0.1, 0.9, 50));
  // The whole sweep starts at -138 degrees on radius 50 around (61, 61).
  assert.strictEqual(Vantrel.arcPath(0, 1, 50).slice(0, 14), 'M 27.54 98.16 ');
});

// The smallest document the shared knob builds itself in: elements that keep their listeners.
function standInDocument() {
  const element = () => {
    const listeners = {};
    return {
      listeners,
      style: {},
      classList: { add() {}, remove() {}, toggle() {}, contains: () => false },
      addEventListener: (type, fn) => {
        listeners[type] = fn;
      },
      appendChild() {},
      setAttribute() {},
      focus() {},
    };
  };
  return { createElement: element, createElementNS: element };
}

test('the knob turns on a vertical wheel only: a sideways scroll leaves it alone', () => {
  const made = [];
  const document = standInDocument();
  const create = document.createElement;
  document.createElement = document.createElementNS = () => {
    const e = create();
    made.push(e);
    return e;
  };
  const { Vantrel: V } = loadFace(['vantrel.js'], { document });
  const knob = V.knob({ min: 0, max: 1, value: 0.5, onInput() {} });
  const wheel = made.find((e) => e.listeners.wheel).listeners.wheel;
  const scroll = (deltaX, deltaY) => wheel({ deltaX, deltaY, shiftKey: false, preventDefault() {} });
  const cases = [
    [40, 0, 0.5], // sideways: unchanged
    [-40, 0, 0.5],
    [0, -40, 0.512], // up
    [0, 40, 0.5], // down
  ];
  for (const [dx, dy, want] of cases) {
    scroll(dx, dy);
    assert.ok(Math.abs(knob.get() - want) < 1e-9, `after (${dx}, ${dy}): ${knob.get()}, not ${want}`);
  }
});
