'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadFace } = require('./support/load-face.js');

const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;

const { VTLite } = loadFace(['vt-lite.js']);

const THRESHOLD = { id: 'threshold', label: 'Threshold', min: -80, max: 0, def: -26, unit: 'dB' };
const RANGE = { id: 'range', label: 'Range', min: 0, max: 80, def: 40 };
const RELEASE = { id: 'release', label: 'Release', min: 5, max: 4000, def: 180, log: true };
const STEPPED = { id: 'ratio', label: 'Ratio', min: 1, max: 10, def: 2, step: 0.5 };
const LINK = { id: 'link', label: 'Link', toggle: true, def: 0 };
const MODE = { id: 'mode', label: 'Mode', choices: ['Gate', 'Expand', 'Duck'], def: 0 };
const PARAMS = [THRESHOLD, RANGE, RELEASE, STEPPED, LINK, MODE];

// A stand-in for the bridge script: records what the kit sends and lets the test deliver
// state objects through the handler the kit attached with.
function hostStandIn(clock) {
  const host = {
    active: true,
    sent: [],
    grabs: [],
    recent: new Set(),
    attached: null,
    set(id, v) {
      host.sent.push([id, v]);
    },
    grab(id, on) {
      host.grabs.push([id, on]);
    },
    fresh(id) {
      return !host.recent.has(id);
    },
    attach(o) {
      host.attached = o;
    },
  };
  const performance = { now: () => clock.t };
  return { host, performance };
}

function hostedKit(extra = {}) {
  const clock = { t: 0 };
  const { host, performance } = hostStandIn(clock);
  const ctx = loadFace(['vt-lite.js'], { VTHost: host, performance, ...extra.globals });
  const changes = [];
  const states = [];
  const kit = ctx.VTLite.init({
    id: 'gate-lite',
    name: 'Gate',
    params: PARAMS,
    onChange: (id, v) => changes.push([id, v]),
    onState: (d) => states.push(d),
    ...extra.init,
  });
  const deliver = (d) => host.attached.onState(d);
  return { kit, host, clock, changes, states, deliver, ctx };
}

test('travel: position and value at position, linear and logarithmic', () => {
  const cases = [
    // spec, t, value at t
    [RANGE, 0.5, 40],
    [THRESHOLD, 0.675, -26],
    [RELEASE, 0.5, Math.sqrt(5 * 4000)],
    [RELEASE, 0, 5],
    [RELEASE, 1, 4000],
  ];
  for (const [spec, t, x] of cases) {
    assert.ok(near(VTLite.valueAt(spec, t), x), `${spec.id} at ${t}`);
    assert.ok(near(VTLite.position(spec, x), t), `${spec.id} position of ${x}`);
  }
  assert.ok(near(VTLite.valueAt(RELEASE, 0.5), 141.42, 0.01));
  // Positions beyond the travel are not limited; values taken from a position are.
  assert.ok(near(VTLite.position(RANGE, 120), 1.5));
  const clamped = [
    [RANGE, -0.3, 0],
    [RANGE, 1.7, 80],
    [RELEASE, -1, 5],
    [RELEASE, 2, 4000],
    [RANGE, NaN, 0],
  ];
  for (const [spec, t, x] of clamped) assert.strictEqual(VTLite.valueAt(spec, t), x, `${spec.id} at ${t}`);
});

test('travel: a step rounds to its nearest whole multiple, without float residue', () => {
  const tenth = { min: 0, max: 1, step: 0.1 };
  const cases = [
    [STEPPED, 0, 1],
    [STEPPED, 0.1, 2], // 1.9
    [STEPPED, 0.13, 2], // 2.17
    [STEPPED, 0.14, 2.5], // 2.26
    [STEPPED, 1, 10],
    [tenth, 0.3, 0.3],
    [tenth, 0.74, 0.7],
    [{ min: 5, max: 4000, log: true, step: 1 }, 0.5, 141],
  ];
  for (const [spec, t, x] of cases) assert.strictEqual(VTLite.valueAt(spec, t), x, `${JSON.stringify(spec)} at ${t}`);
});

test('drag: measured from the start position, in design pixels, Shift rescaling the whole drag', () => {
  const cases = [
    // start position, screen pixels up, chassis scale, Shift, value
    [0, 180, 1, false, 80],
    [0, 270, 1.5, false, 80], // 270 screen pixels at 150 % are the whole travel
    [0, 135, 1.5, false, 40],
    [0, 90, 0.5, false, 80],
    [0.5, -90, 1, false, 0],
    [0, 350, 1, true, 40],
    [0.5, 350, 1, true, 80], // Shift pressed mid-drag: the drag so far is rescaled, not the rest only
    [1.5, 0, 1, false, 80], // started beyond the range (a value from the plug-in)
    [1.5, -180, 1, false, 40],
  ];
  for (const [t0, dy, z, fine, want] of cases) {
    assert.ok(near(VTLite.dragValue(RANGE, t0, dy, z, fine), want), `${t0} ${dy} ${z} ${fine}`);
  }
});

test("default display: one decimal and the unit, or the parameter's own fmt", () => {
  const cases = [
    [THRESHOLD, -26, '-26 dB'],
    [THRESHOLD, -12.345, '-12.3 dB'],
    [THRESHOLD, -0.04, '0 dB'],
    [RANGE, 12.35, '12.4'],
    [RANGE, 40, '40'],
    [{ fmt: (v) => `<${v.toFixed(2)}>`, unit: 'ignored' }, 3, '<3.00>'],
  ];
  for (const [spec, x, want] of cases) assert.strictEqual(VTLite.display(spec, x), want, `${x}`);
});

test('arc path: points on the radius with two decimals, large-arc flag past half a turn', () => {
  const A = VTLite.HALF_SWEEP;
  const cases = [
    [30, -A, A, 'M -21.13 21.29 A 30 30 0 1 1 21.13 21.29'], // the track
    [30, -A, 0, 'M -21.13 21.29 A 30 30 0 0 1 0.00 -30.00'],
    [30, 0, A, 'M 0.00 -30.00 A 30 30 0 0 1 21.13 21.29'],
    [30, -Math.PI / 2, Math.PI / 2, 'M -30.00 0.00 A 30 30 0 0 1 30.00 0.00'], // exactly half: small arc
    [30, -Math.PI / 2, Math.PI / 2 + 0.001, 'M -30.00 0.00 A 30 30 0 1 1 30.00 0.03'],
    [18, 0, Math.PI, 'M 0.00 -18.00 A 18 18 0 0 1 0.00 18.00'],
  ];
  for (const [r, a0, a1, want] of cases) assert.strictEqual(VTLite.arcPath(r, a0, a1), want, `${a0}..${a1}`);
});

test('knob pose: angle from the clamped travel, value arc from its origin, none under 0.01 rad', () => {
  const A = VTLite.HALF_SWEEP;
  const BI = { min: -1, max: 1, bipolar: true };
  const cases = [
    // spec, value, angle, arc
    [RANGE, 0, -A, ''],
    [RANGE, 80, A, VTLite.arcPath(30, -A, A)],
    [RANGE, 200, A, VTLite.arcPath(30, -A, A)], // beyond the range: the drawing clamps
    [RANGE, -5, -A, ''],
    [RANGE, 40, 0, VTLite.arcPath(30, -A, 0)],
    [RANGE, (0.009 / (2 * A)) * 80, -A + 0.009, ''],
    [RANGE, (0.011 / (2 * A)) * 80, -A + 0.011, VTLite.arcPath(30, -A, -A + 0.011)],
    [BI, 0, 0, ''],
    [BI, 1, A, VTLite.arcPath(30, 0, A)],
    [BI, -1, -A, VTLite.arcPath(30, -A, 0)], // drawn from the smaller angle
    [BI, -0.004, -0.004 * A, ''],
  ];
  for (const [spec, x, angle, arc] of cases) {
    const pose = VTLite.knobPose(spec, x);
    assert.ok(near(pose.angle, angle), `${x}: angle ${pose.angle}`);
    assert.ok(near(pose.deg, (angle * 180) / Math.PI), `${x}: degrees`);
    assert.strictEqual(pose.arc, arc, `${x}: arc`);
  }
});

test('keys: arrows step by 2 % (Shift 0.5 %), PageUp and PageDown by a tenth, Home and End to the ends', () => {
  const cases = [
    [THRESHOLD, -26, 'ArrowUp', false, -24.4],
    [THRESHOLD, -26, 'ArrowLeft', true, -26.4],
    [THRESHOLD, -26, 'PageUp', false, -18],
    [THRESHOLD, -26, 'PageDown', true, -34], // Shift does not shrink a page
    [THRESHOLD, -4, 'PageUp', false, 0], // held at the end
    [THRESHOLD, -26, 'Home', false, -80],
    [THRESHOLD, -26, 'End', false, 0],
    [RELEASE, 180, 'Home', false, 5],
    [RELEASE, 180, 'End', false, 4000],
    [RELEASE, 5, 'PageUp', false, 5 * Math.pow(800, 0.1)], // a tenth of the logarithmic travel
    [STEPPED, 2, 'PageUp', false, 3], // 2.9 rounded to the step
  ];
  for (const [spec, x, key, shift, expected] of cases) {
    const got = VTLite.keyTarget(spec, x, key, shift);
    assert.ok(near(got, expected, 1e-9), `${spec.id} ${x} ${key}${shift ? ' with Shift' : ''}: ${got}, not ${expected}`);
  }
  for (const key of ['Enter', 'a', 'Tab', ' ', 'Escape']) assert.strictEqual(VTLite.keyTarget(THRESHOLD, -26, key, false), null, key);
});

test("tooltip: the control's name and that a double-click returns it to its default", () => {
  assert.strictEqual(VTLite.knobTip(THRESHOLD), 'Threshold — double-click returns it to its default, -26 dB');
  const fmt = { ...RELEASE, fmt: (x) => x + ' ms' };
  assert.strictEqual(VTLite.knobTip(fmt), 'Release — double-click returns it to its default, 180 ms');
});

test('init without a page: defaults, bypass running, specs by id', () => {
  const { kit, host } = hostedKit();
  assert.deepStrictEqual({ ...kit.v }, { threshold: -26, range: 40, release: 180, ratio: 2, link: 0, mode: 0, bypass: 0 });
  assert.strictEqual(kit.specs.release.log, true);
  assert.strictEqual(kit.HOST, true);
  assert.strictEqual(host.attached.width, 900);
  assert.strictEqual(host.attached.height, 560);
  const noDef = VTLite.init({ params: [{ id: 'x', min: 0, max: 1 }] });
  assert.strictEqual(noDef.v.x, 0);
});

test('set: clamps knobs, sends switches as booleans and bypass as a number, skips equal values', () => {
  const cases = [
    // id, value asked, value stored, value sent
    ['threshold', -30, -30, -30],
    ['threshold', 12, 0, 0],
    ['threshold', -500, -80, -80],
    ['release', 1, 5, 5],
    ['bypass', 1, 1, 1],
    ['bypass', true, 1, 1],
    ['bypass', 0, 0, 0],
    ['link', 1, 1, true],
    ['link', 0, 0, false],
    ['mode', 2, 2, 2],
    ['mode', 7, 2, 2],
  ];
  for (const [id, asked, stored, sent] of cases) {
    const { kit, host, changes } = hostedKit();
    if (kit.v[id] === stored) kit.set(id, stored === 0 ? 1 : 0); // start elsewhere
    host.sent.length = 0;
    changes.length = 0;
    kit.set(id, asked);
    assert.strictEqual(kit.v[id], stored, `${id} <- ${asked}`);
    assert.deepStrictEqual(host.sent, [[id, sent]], `${id} <- ${asked}: sent`);
    assert.deepStrictEqual(changes, [[id, stored]], `${id} <- ${asked}: onChange`);
  }
});

test('set: an equal, clamped-to-equal, unusable or unknown value sends nothing and changes nothing', () => {
  const { kit, host, changes } = hostedKit();
  kit.set('range', 80);
  host.sent.length = 0;
  changes.length = 0;
  for (const [id, x] of [
    ['threshold', -26],
    ['range', 80],
    ['range', 95],
    ['bypass', 0],
    ['range', NaN],
    ['range', 'loud'],
    ['nosuch', 1],
  ]) {
    kit.set(id, x);
  }
  assert.deepStrictEqual(host.sent, []);
  assert.deepStrictEqual(changes, []);
  assert.strictEqual('nosuch' in kit.v, false);
});

test('following: fresh numbers and booleans are taken as they are, not echoed, then onState', () => {
  const { kit, host, changes, states, deliver } = hostedKit();
  host.recent.add('range'); // the face moved it within the last 250 ms
  const d = {
    p: {
      threshold: -100, // beyond the range: stored unchanged
      range: 10, // not fresh
      release: '300', // not a number
      ratio: 2, // equal
      link: true,
      bypass: 1,
      mode: 1,
      extra: 5,
    },
  };
  deliver(d);
  assert.deepStrictEqual({ ...kit.v }, { threshold: -100, range: 40, release: 180, ratio: 2, link: 1, mode: 1, bypass: 1 });
  assert.deepStrictEqual(changes.map(([id]) => id).sort(), ['bypass', 'link', 'mode', 'threshold']);
  assert.deepStrictEqual(host.sent, []);
  assert.deepStrictEqual(states, [d]);
  changes.length = 0;
  deliver(d);
  assert.deepStrictEqual(changes, [], 'a repeated state object changes nothing');
});

test('following: a state object without a usable p changes nothing but still reaches onState', () => {
  for (const d of [{}, { p: null }, { p: 5 }, { p: 'x' }, { p: { threshold: NaN, range: null } }]) {
    const { kit, changes, states, deliver } = hostedKit();
    deliver(d);
    assert.strictEqual(kit.v.threshold, -26);
    assert.deepStrictEqual(changes, []);
    assert.deepStrictEqual(states, [d]);
  }
});

test("following: a failing onChange does not keep the page's onState from running", () => {
  const states = [];
  const { kit, deliver } = hostedKit({
    init: {
      onChange: () => {
        throw new Error('face fault');
      },
      onState: (d) => states.push(d),
    },
  });
  deliver({ p: { range: 20, release: 400 } });
  assert.strictEqual(kit.v.range, 20);
  assert.strictEqual(kit.v.release, 400);
  assert.strictEqual(states.length, 1);
});

test("waiting: after 1000 ms without a state object, counted from the page's start", () => {
  const { kit, clock, deliver } = hostedKit();
  const steps = [
    [500, null, false],
    [1001, null, true],
    [1001, {}, false],
    [2001, null, false],
    [2002, null, true],
  ];
  for (const [t, d, want] of steps) {
    clock.t = t;
    if (d) deliver(d);
    assert.strictEqual(kit.waiting(), want, `at ${t}`);
  }
});

test('start-up: attach with the chassis, then the fixed window with the face key', () => {
  const calls = [];
  const app = { id: 'app' };
  const document = { getElementById: (id) => (id === 'app' ? app : null), querySelector: () => null };
  const VTWindow = { init: (...args) => calls.push(['window', ...args]) };
  const { host } = hostedKit({ globals: { document, VTWindow } });
  calls.unshift(['attach', host.attached.app]);
  assert.deepStrictEqual(calls, [
    ['attach', app],
    ['window', app, 900, 560, 'vt-gate-lite'],
  ]);
});

test('in a plain browser nothing is sent, nothing attached, and waiting() stays false', () => {
  const clock = { t: 5000 };
  const performance = { now: () => clock.t };
  const { VTLite: kitBrowser } = loadFace(['vt-lite.js'], { performance });
  const changes = [];
  const kit = kitBrowser.init({ params: PARAMS, onChange: (id, v) => changes.push([id, v]) });
  assert.strictEqual(kitBrowser.HOST, false);
  assert.strictEqual(kit.HOST, false);
  kit.set('bypass', 1);
  kit.set('threshold', -40);
  assert.deepStrictEqual(changes, [
    ['bypass', 1],
    ['threshold', -40],
  ]);
  assert.strictEqual(kit.waiting(), false);
});
