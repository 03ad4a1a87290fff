'use strict';
// The gate face's arithmetic, run on the shipped gate-lite.js: displays, meters, the live-data
// accumulator, the per-frame motion, the scene's seeded generator, geometry and fog.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadFace } = require('./support/load-face');

const G = loadFace(['vantrel.js', 'vt-host.js', 'vt-window.js', 'vt-lite.js', 'gate-lite.js']).VTGateLite;
const M = '\u2212';

const near = (actual, expected, what, eps = 1e-9) =>
  assert.ok(Math.abs(actual - expected) <= eps, `${what}: ${actual}, expected ${expected}`);

// The generator written out independently, in exact integers.
function reference(seed, count) {
  let s = BigInt(seed >>> 0);
  const out = [];
  for (let i = 0; i < count; i++) {
    s = (s * 1664525n + 1013904223n) % 4294967296n;
    out.push(Number(s) / 4294967296);
  }
  return out;
}

test('control displays: one decimal with a true minus, release in ms or s', () => {
  const cases = [
    ['threshold', -26, `${M}26.0 dB`],
    ['threshold', -80, `${M}80.0 dB`],
    ['threshold', 0, '0.0 dB'],
    ['threshold', -0.04, '0.0 dB'],
    ['threshold', -12.35, `${M}12.3 dB`],
    ['range', 40, '40.0 dB'],
    ['range', 0.25, '0.3 dB'],
    ['release', 5, '5.0 ms'],
    ['release', 9.94, '9.9 ms'],
    ['release', 9.96, '10.0 ms'],
    ['release', 10, '10 ms'],
    ['release', 180, '180 ms'],
    ['release', 999.4, '999 ms'],
    ['release', 999.6, '1000 ms'],
    ['release', 1000, '1.00 s'],
    ['release', 1234.5, '1.23 s'],
    ['release', 4000, '4.00 s'],
  ];
  for (const [id, v, shown] of cases) {
    const text = G.fmt[id](v);
    assert.equal(text, shown, `${id} ${v}`);
    assert.ok(!text.includes('-'), `${id} ${v} has no hyphen: ${text}`);
  }
});

test('levels, meter shares, bar heights and meter numbers', () => {
  for (const [v, db] of [
    [1, 0],
    [0.1, -20],
    [0.5, -6.0206],
    [2, 6.0206],
    [1.1e-6, -119.172],
    [1e-6, -120],
    [0, -120],
    [-1, -120],
    [NaN, -120],
  ]) {
    near(G.levelDb(v), db, `levelDb(${v})`, 1e-3);
  }
  for (const [db, share] of [
    [-120, 0],
    [-60, 0],
    [-30, 0.5],
    [-6, 0.9],
    [0, 1],
    [6, 1],
    [NaN, 0],
  ]) {
    near(G.meterShare(db), share, `meterShare(${db})`);
  }
  for (const [share, css] of [
    [0, '0.0px'],
    [0.5, '46.0px'],
    [0.123, '11.3px'],
    [1, '92.0px'],
    [1.7, '92.0px'],
    [-1, '0.0px'],
  ]) {
    assert.equal(G.barHeight(share), css, `barHeight(${share})`);
  }
  for (const [db, shown] of [
    [-120, '\u2014'],
    [-60, '\u2014'],
    [-59.9, `${M}59.9`],
    [-0.94, `${M}0.9`],
    [-0.02, '0.0'],
    [3.25, '3.3'],
  ]) {
    assert.equal(G.fmt.meter(db), shown, `meter number ${db}`);
  }
});

test('the accumulator keeps the largest peaks and reduction, the latest open state', () => {
  const meter = (o) => ({ type: 'meter', inPk: 0, outPk: 0, key: 0, red: 0, redMin: 0, open: 0, ...o });
  const cases = [
    {
      name: 'two reports between frames',
      reports: [
        meter({ inPk: 0.5, outPk: 0.1, key: 0.7, red: 20, redMin: 10, open: 0 }),
        meter({ inPk: 0.3, outPk: 0.2, key: 0.4, red: 12, redMin: 4, open: 1 }),
      ],
      want: { inPk: 0.5, outPk: 0.2, key: 0.7, red: 15, open: 1, n: 2, last: 2 },
    },
    {
      name: 'the later report shuts',
      reports: [meter({ red: 2, redMin: 2, open: true }), meter({ red: 30, redMin: 20, open: false })],
      want: { red: 25, open: 0, n: 2 },
    },
    { name: 'negative reduction is none', reports: [meter({ red: -3, redMin: -1 })], want: { red: 0, n: 1 } },
    { name: 'NaN reduction is none', reports: [meter({ red: NaN, redMin: 'x' })], want: { red: 0, n: 1 } },
    { name: 'one of the pair unusable', reports: [meter({ red: 40, redMin: NaN })], want: { red: 20 } },
    { name: 'above 120 dB counts as 120', reports: [meter({ red: 300, redMin: 500 })], want: { red: 120 } },
    { name: 'missing members read as 0', reports: [{ type: 'meter' }], want: { inPk: 0, outPk: 0, key: 0, red: 0, open: 0, n: 1 } },
    {
      name: 'non-numeric peaks read as 0',
      reports: [meter({ inPk: '0.9', outPk: null, key: Infinity })],
      want: { inPk: 0, outPk: 0, key: 0 },
    },
    { name: 'not a meter report', reports: [{ type: 'fault', inPk: 1, red: 9 }, null, 'meter'], want: { inPk: 0, red: -1, n: 0 } },
  ];
  for (const { name, reports, want } of cases) {
    const acc = G.accumulator();
    reports.forEach((d, i) => acc.feed(d, i + 1));
    for (const [k, v] of Object.entries(want)) near(acc[k], v, `${name}: ${k}`);
  }
  const acc = G.accumulator();
  acc.feed(meter({ inPk: 1, red: 9, redMin: 9, open: 1 }), 77);
  acc.empty();
  assert.deepEqual([acc.inPk, acc.outPk, acc.key, acc.red, acc.n, acc.last], [0, 0, 0, -1, 0, 77]);
});

test("shutAt, openness and the lift's rise and fall", () => {
  for (const [range, rest] of [
    [80, 0],
    [100, 0],
    [40, 0.6 * 0.5 ** 2.5],
    [20, 0.6 * 0.75 ** 2.5],
    [0, 0.6],
    [-10, 0.6],
  ]) {
    near(G.shutAt(range), rest, `shutAt(${range})`);
  }
  for (const [red, range, act] of [
    [0, 40, 1],
    [10, 40, 0.75],
    [40, 40, 0],
    [60, 40, 0],
    [-5, 40, 1],
    [30, 0.49, 1],
    [30, 0, 1],
  ]) {
    near(G.openness(red, range), act, `openness(${red}, ${range})`);
  }
  for (const [from, to, dt, after] of [
    [0, 1, 0.05, 0.8], // rises by dt x 16 of the way
    [0, 1, 0.1, 1],
    [1, 0, 0.05, 0.65], // falls by dt x 7
    [1, 0, 0.1, 0.3],
    [0.5, 0.5, 0.1, 0.5],
  ]) {
    near(G.liftStep(from, to, dt), after, `liftStep(${from} -> ${to}, ${dt})`);
  }
});

// Runs frames of motion: each step is [dt, active, report or null].
function run(steps, { range = 40, bypassed = false } = {}) {
  const s = G.shown();
  const acc = G.accumulator();
  for (const [dt, active, report] of steps) {
    if (report) acc.feed({ type: 'meter', ...report }, 0);
    G.motion(s, acc, dt, active, range, bypassed);
  }
  return s;
}

test('per-frame motion: levels, reduction and lift', () => {
  const loud = { inPk: 0.1, outPk: 0.1, key: 0.1, red: 0, redMin: 0 };
  const many = (n, step) => Array.from({ length: n }, () => step);
  const cases = [
    {
      name: 'silence rests where the range leaves it',
      steps: many(200, [1 / 60, false, null]),
      want: { lift: G.shutAt(40), red: 40, open: 0, hIn: -120 },
    },
    { name: 'full range comes fully down', o: { range: 80 }, steps: many(200, [1 / 60, false, null]), want: { lift: 0 } },
    {
      name: 'range under 0.5 dB stays fully open whatever is reported',
      o: { range: 0.4 },
      steps: many(100, [1 / 60, true, { ...loud, red: 60, redMin: 60 }]),
      want: { lift: 1, open: 1, red: 60 },
    },
    { name: 'bypassed rises fully while shut', o: { bypassed: true }, steps: many(100, [1 / 60, false, null]), want: { lift: 1, open: 0 } },
    { name: 'a report is taken at once', steps: [[0.02, true, loud]], want: { inDb: -20, hIn: -20, key: -20, red: 0, open: 1 } },
    { name: 'a report while inactive is not taken', steps: [[0.02, false, loud]], want: { inDb: -120, red: 40 } },
    {
      name: 'without a new report the meters fall and the reduction stays',
      steps: [
        [0.02, true, { ...loud, red: 10, redMin: 10 }],
        [0.1, true, null],
      ],
      want: { inDb: -23, hIn: -20.8, outDb: -23, key: -24, red: 10, open: 0.75 },
    },
    {
      name: 'a stalled frame counts as 0.1 s',
      steps: [
        [0.02, true, loud],
        [5, true, null],
      ],
      want: { inDb: -23, key: -24 },
    },
    {
      name: 'a backwards clock counts as no time',
      steps: [
        [0.02, true, loud],
        [-1, true, null],
      ],
      want: { inDb: -20, key: -20 },
    },
    {
      name: 'the slow trace falls by 8 dB a second',
      steps: [[0.02, true, loud], ...many(10, [0.1, true, null])],
      want: { hIn: -28, inDb: -50 },
    },
  ];
  for (const { name, steps, o, want } of cases) {
    const s = run(steps, o);
    for (const [k, v] of Object.entries(want)) near(s[k], v, `${name}: ${k}`, 1e-6);
  }
  // Rising from rest towards open, one 50 ms frame takes 0.8 of the way.
  const s = run([[0.05, true, loud]], { range: 80 });
  near(s.lift, 0.8, 'first frame of an opening');
});

test("the plate's readout, with the Shut number's 0.05 dB rule", () => {
  for (const [red, active, text] of [
    [0, true, '0.0'],
    [0.05, true, '0.0'],
    [0.051, true, `${M}0.1`],
    [0.06, true, `${M}0.1`],
    [12.34, true, `${M}12.3`],
    [12.34, false, '\u2014'],
  ]) {
    assert.equal(G.fmt.shut(red, active), text, `shut ${red} ${active}`);
  }
  for (const [red, active, bypassed, text] of [
    [12.34, true, false, `${M}12.3 dB`],
    [0.05, true, false, '0.0 dB'],
    [12.34, true, true, '0.0 dB'],
    [12.34, false, false, 'no sound'],
  ]) {
    assert.equal(G.fmt.engraved(red, active, bypassed), text, `engraved ${red} ${active} ${bypassed}`);
  }
  const s = { ...G.shown(), hIn: -30, hOut: -75, red: 20 };
  assert.deepEqual(
    { ...G.readout(s, true, {}) },
    { inH: '46.0px', outH: '0.0px', grH: '23.0px', nIn: `${M}30.0`, nOut: '\u2014', nGr: `${M}20.0` },
  );
  assert.deepEqual(
    { ...G.readout(s, false, {}) },
    { inH: '46.0px', outH: '0.0px', grH: '0.0px', nIn: `${M}30.0`, nOut: '\u2014', nGr: '\u2014' },
  );
});

test('the browser engine gets the fixed settings, the three values and bypass as true/false', () => {
  const m = G.settings({ threshold: -30, range: 50, release: 300, bypass: 1 });
  assert.equal(m.type, 'state');
  assert.deepEqual(
    { ...m.state },
    {
      attack: 0.1,
      hold: 60,
      hyst: 4,
      mix: 100,
      out: 0,
      ratio: 2,
      knee: 6,
      look: 2,
      keyhp: 20,
      keylp: 20000,
      link: 100,
      mode: 'gate',
      ext: false,
      listen: false,
      threshold: -30,
      range: 50,
      release: 300,
      bypass: true,
    },
  );
  assert.equal(G.settings({ threshold: 0, range: 0, release: 5, bypass: 0 }).state.bypass, false);
});

test('the seeded generator matches the 32-bit recurrence', () => {
  assert.equal(G.lcg(0)(), 1013904223 / 4294967296);
  for (const seed of [17, 9, 0, 4294967295, 123456789]) {
    const r = G.lcg(seed);
    const got = Array.from({ length: 1000 }, () => r());
    const want = reference(seed, 1000);
    assert.deepEqual(got, want, `seed ${seed}`);
    assert.ok(
      got.every((x) => x >= 0 && x < 1),
      `seed ${seed} stays in 0 ... 1`,
    );
  }
  // The courtyard's puffs take five draws each from seed 9, in the order u, v, radius, phase, speed.
  const puffs = G.courtyardPuffs();
  const r = reference(9, 26 * 5);
  assert.equal(puffs.length, 26);
  puffs.forEach((p, i) => {
    const [u, v, radius, phase, speed] = r.slice(5 * i, 5 * i + 5);
    assert.deepEqual({ ...p }, { u, v, radius: 26 + 30 * radius, phase: 6.283 * phase, speed: 0.2 + 0.5 * speed }, `puff ${i}`);
  });
});

test("scene geometry and the key groove's scale", () => {
  const g = G.geometry(860, 302);
  assert.deepEqual([g.GY, g.CX, g.SY, g.KX, g.Y0, g.Y1, g.CX - g.TDX, g.CX + g.TDX, g.TY], [266, 430, 128, 706, 52, 240, 250, 610, 104]);
  const odd = G.geometry(861, 301.5); // halves round upwards
  assert.deepEqual([odd.GY, odd.CX, odd.KX], [266, 431, 707]);
  for (const [db, y] of [
    [0, 52],
    [-80, 240],
    [-40, 146],
    [-20, 99],
    [-60, 193],
    [12, 52],
    [-100, 240],
    [NaN, 240],
  ]) {
    near(G.grooveY(g, db), y, `grooveY(${db})`);
  }
});

test('fog: emission only through a gap, at most 90 puffs, drift and fading', () => {
  const g = G.geometry(860, 302);
  const q = (value) => () => value;
  const cases = [
    { name: 'shut and silent makes nothing', args: [1, false, 0.02, 0, 100], n: 0, owed: 0 },
    { name: 'bars on the ground let nothing out', args: [1, true, 1, 1, g.GY], n: 0, owed: 0 },
    { name: 'bars 1 px above the ground let nothing out', args: [1, true, 1, 1, g.GY - 1], n: 0, owed: 0 },
    // dt 0.05 x open 1 x (6 + 34) x min(1, gap / 18) with gap 9: one puff owed.
    { name: 'a narrow gap lets out half', args: [0.05, true, 1, 1, g.GY - 11], n: 1, owed: 0 },
    { name: 'silence with the gate open still seeps', args: [0.1, false, 1, 1, 100], n: 1, owed: 0.28 },
    { name: 'a long frame is capped at 90 puffs and one owed', args: [10, true, 1, 1, 100], n: 90, owed: 1 },
  ];
  for (const { name, args, n, owed } of cases) {
    const f = G.fog();
    const [dt, active, open, keyT, bottom] = args;
    f.emit(g, dt, active, open, keyT, bottom, q(0.5));
    assert.equal(f.n, n, `${name}: puffs`);
    near(f.owed, owed, `${name}: owed`, 1e-9);
  }

  const f = G.fog();
  f.emit(g, 10, true, 1, 1, 100, q(1));
  f.emit(g, 10, true, 1, 1, 100, q(1));
  assert.equal(f.n, 90, 'still 90');
  near(f.owed, 1, 'still one owed');
  const p = f.pool[0];
  assert.deepEqual([p.x, p.y, p.vx, p.vy, p.r, p.age, p.life], [g.CX + 94, g.GY - 34, 0.35 * 94 + 6, 9, 24, 0, 5.5]);

  // Older puffs go first; the others keep their order.
  const d = G.fog();
  d.emit(g, 0.05, true, 1, 1, 100, q(0));
  d.pool[0].life = 0.05;
  d.pool[1].life = 3;
  d.pool[1].x = 123;
  d.drift(0.1);
  assert.equal(d.n, 1);
  near(d.pool[0].x, 123 + (d.pool[0].vx / Math.exp(-0.15 * 0.1)) * 0.1, 'drifted x', 1e-9);
  near(d.pool[0].vy, 3 * Math.exp(-0.6 * 0.1), 'slowed rise');
  near(d.pool[0].r, 14 + 1.4, 'grown radius');

  for (const [puff, alpha] of [
    [{ x: 430, y: 200, age: 2, life: 4 }, 0.13],
    [{ x: 45, y: 200, age: 2, life: 4 }, 0.065],
    [{ x: 430, y: 302 - 4, age: 2, life: 4 }, 0.0325],
    [{ x: -10, y: 200, age: 2, life: 4 }, 0],
    [{ x: 430, y: 310, age: 2, life: 4 }, 0],
    [{ x: 430, y: 200, age: 0, life: 4 }, 0],
  ]) {
    near(G.puffAlpha(puff, 860, 302), alpha, `alpha at ${JSON.stringify(puff)}`, 1e-12);
  }
});

test('a fog layer worked out in numbers: linear falloff, puffs laid over each other, clipped to the layer', () => {
  const f = G.fogField(40, 20);
  const alpha = (x, y) => 1 - f.keep[y * 40 + x];
  f.clear();
  f.add(10, 10, 8, 4, 0.5); // pixel (9, 9) has its centre on the puff's centre
  near(alpha(9, 9), 0.5 * (1 - Math.hypot(0.5 / 8, 0.5 / 4)), 'near the centre', 1e-6);
  near(alpha(13, 9), 0.5 * (1 - Math.hypot(3.5 / 8, 0.5 / 4)), 'sideways', 1e-6);
  assert.equal(alpha(18, 10), 0, 'beyond the rim');
  assert.equal(alpha(9, 14), 0, 'below the rim');
  assert.deepEqual([f.x0, f.y0, f.x1, f.y1], [2, 6, 18, 14]);

  f.clear();
  f.add(10.5, 10.5, 4, 4, 0.5);
  f.add(10.5, 10.5, 4, 4, 0.2);
  near(alpha(10, 10), 1 - 0.5 * 0.8, 'two puffs over each other', 1e-6);

  f.clear();
  f.add(-2, 5, 6, 6, 1); // partly off the left edge
  f.add(20, 5, 0, 3, 1); // no size
  f.add(20, 5, 3, 3, 0); // no strength
  assert.deepEqual([f.x0, f.y0, f.x1, f.y1], [0, 0, 4, 11]);
  const bytes = new Uint8ClampedArray(40 * 20 * 4);
  f.alphaInto(bytes);
  assert.equal(bytes[(5 * 40 + 0) * 4 + 3], Math.round(255 * alpha(0, 5)));
  assert.equal(bytes[(5 * 40 + 20) * 4 + 3], 0);
});
