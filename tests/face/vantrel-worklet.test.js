'use strict';
// The script frame, run from the shipped function's own source text inside a Node context that
// stands in for the audio worklet scope (processor base class with a message port, sampleRate,
// a millisecond clock).
const test = require('node:test');
const assert = require('node:assert');
const vm = require('node:vm');
const { loadFace } = require('./support/load-face');

const { VantrelWorklet } = loadFace(['vantrel-worklet.js']);

// A worklet scope: `frame` called from its source, as the page's module text does it.
// clock: a function giving Date.now() values (defaults to a clock that never moves).
function scope({ rate = 48000, clock = () => 0 } = {}) {
  const posted = [];
  const context = vm.createContext({
    sampleRate: rate,
    Date: { now: clock },
    AudioWorkletProcessor: class {
      constructor() {
        this.port = { postMessage: (m) => posted.push(structuredClone(m)), onmessage: null };
      }
    },
  });
  const B = vm.runInContext('(' + String(VantrelWorklet.frame) + ')()', context);
  return { B, posted, context };
}

// A processor whose run is given; declarations as a gate would make them.
function processor({ rate, clock, run, latency = 0, hooks = {} } = {}) {
  const s = scope({ rate, clock });
  const calls = { reset: 0, start: 0, changed: [], messages: [], sets: [] };
  class P extends s.B.VantrelProcessor {
    constructor() {
      super({ level: { min: -80, max: 0, def: -26 }, shape: { options: ['soft', 'hard'], def: 'soft' }, ext: { def: false } });
      this.lat = latency;
    }
    start() {
      calls.start++;
    }
    reset() {
      calls.reset++;
      if (hooks.reset) hooks.reset.call(this);
    }
    latencyFor() {
      return this.lat;
    }
    changed(p) {
      calls.changed.push({ ...p });
      if (hooks.changed) hooks.changed.call(this, p);
    }
    run(l, r, n) {
      if (run) run.call(this, l, r, n);
    }
    onMessage(d) {
      calls.messages.push(d);
    }
    onSet(k, v) {
      calls.sets.push([k, v]);
    }
  }
  if (hooks.reportExtra) P.prototype.reportExtra = hooks.reportExtra;
  const p = new P();
  const send = (d) => p.port.onmessage({ data: d });
  return { p, send, calls, posted: s.posted, B: s.B };
}

// Runs one block of n samples (Float32 arrays, as the browser hands them); returns [left, right].
function block(p, left, right, side) {
  const n = left.length;
  const inputs = [right === undefined ? [Float32Array.from(left)] : [Float32Array.from(left), Float32Array.from(right)]];
  if (side) inputs.push(side.map((c) => Float32Array.from(c)));
  const outputs = [[new Float32Array(n), new Float32Array(n)]];
  assert.strictEqual(p.process(inputs, outputs), true);
  return outputs[0];
}

const ramp = (n, f = (i) => Math.sin(i * 0.05) * 0.5) => Float32Array.from({ length: n }, (_, i) => f(i));
const meters = (posted) => posted.filter((m) => m.type === 'meter');
const faults = (posted) => posted.filter((m) => m.type === 'fault');

test('a "state" message is taken member by member against the declarations', () => {
  const cases = [
    // [member, value sent, value held afterwards (from the defaults)]
    ['level', -90, -80],
    ['level', 5, 0],
    ['level', -12.5, -12.5],
    ['level', NaN, -26],
    ['level', '-12', -26],
    ['level', null, -26],
    ['level', Infinity, 0],
    ['shape', 'hard', 'hard'],
    ['shape', 'HARD', 'soft'],
    ['shape', 1, 'soft'],
    ['ext', true, true],
    ['ext', 'true', false],
    ['ext', 1, false],
    ['mix', 150, 100],
    ['mix', 30, 30],
    ['out', -60, -48],
    ['out', 60, 48],
    ['bypass', true, true],
    ['unknown', 3, undefined],
  ];
  for (const [k, v, want] of cases) {
    const { p, send, calls } = processor();
    send({ type: 'state', state: { [k]: v } });
    assert.deepStrictEqual(p.p[k], want, `${k} = ${String(v)}`);
    assert.strictEqual(calls.changed.length, 1);
  }
  // A later message keeps what it does not name, and a non-object state changes nothing.
  const { p, send, calls } = processor();
  send({ type: 'state', state: { level: -40, shape: 'hard', ext: true } });
  send({ type: 'state', state: { level: -30 } });
  send({ type: 'state', state: 'level=-10' });
  assert.deepStrictEqual({ level: p.p.level, shape: p.p.shape, ext: p.p.ext }, { level: -30, shape: 'hard', ext: true });
  assert.strictEqual(calls.changed.length, 3);
  assert.strictEqual(calls.start, 1);
});

test('"host" messages set the song only with usable values; ppq moves on while playing', () => {
  const cases = [
    // [message, expected host members after it, starting from 120 bpm, stopped, no position]
    [{ bpm: 90 }, { bpm: 90, hasBpm: true }],
    [{ bpm: 1 }, { bpm: 120, hasBpm: false }],
    [{ bpm: 2000 }, { bpm: 120, hasBpm: false }],
    [{ bpm: 1999.5 }, { bpm: 1999.5, hasBpm: true }],
    [{ bpm: '90' }, { bpm: 120, hasBpm: false }],
    [{ bpm: NaN }, { bpm: 120, hasBpm: false }],
    [{ playing: true }, { playing: true }],
    [{ playing: 1 }, { playing: false }],
    [{ ppq: 3.5 }, { ppq: 3.5, hasPosition: true }],
    [{ ppq: Infinity }, { ppq: 0, hasPosition: false }],
    [{ ppq: '2' }, { ppq: 0, hasPosition: false }],
  ];
  for (const [m, want] of cases) {
    const { p, send } = processor();
    send({ type: 'host', ...m });
    for (const k of Object.keys(want)) assert.strictEqual(p.host[k], want[k], `${JSON.stringify(m)} ${k}`);
  }
  const { p, send } = processor();
  send({ type: 'host', bpm: 100, ppq: 2 });
  send({ type: 'host', bpm: null, ppq: null });
  assert.deepStrictEqual([p.host.hasBpm, p.host.hasPosition, p.host.bpm], [false, false, 100]);

  // 300 samples at 48 kHz, 120 bpm: three chunks move the song on by 300 / 48000 x 2 quarters.
  const run = processor();
  const seen = [];
  run.p.run = function () {
    seen.push(this.host.ppq);
  };
  run.send({ type: 'host', bpm: 120, playing: true, ppq: 0 });
  block(run.p, ramp(300));
  assert.deepStrictEqual(seen, [0, (128 / 48000) * 2, (256 / 48000) * 2]);
  assert.ok(Math.abs(run.p.host.ppq - (300 / 48000) * 2) < 1e-12);
});

test('other messages reach the processor: "set" to onSet, the rest to onMessage', () => {
  const { send, calls } = processor();
  send({ type: 'set', k: 'x', v: 1 });
  send({ type: 'ping' });
  send('loose text');
  assert.deepStrictEqual(calls.sets, [['x', 1]]);
  assert.deepStrictEqual(calls.messages, [{ type: 'ping' }, 'loose text']);
});

test('the first "state" sets MIX, OUTPUT and BYPASS at once; later ones glide', () => {
  const { p, send } = processor();
  send({ type: 'state', state: { out: -6 } });
  const x = ramp(128, () => 0.5);
  const [l] = block(p, x, x);
  const g = Math.pow(10, -6 / 20);
  for (const v of [l[0], l[127]]) assert.strictEqual(v, Math.fround(0.5 * g));

  // Back to 0 dB: 63 % of the way after 20 ms, and exactly on the target once within 1e-5.
  send({ type: 'state', state: { out: 0 } });
  let last;
  for (let i = 0; i < 8; i++)
    [last] = block(
      p,
      ramp(120, () => 0.5),
    );
  const k = 1 - Math.exp(-1);
  assert.ok(Math.abs(last[119] - 0.5 * (g + (1 - g) * k)) < 1e-6, `after 20 ms: ${last[119]}`);
  for (let i = 0; i < 120; i++)
    [last] = block(
      p,
      ramp(128, () => 0.5),
    );
  assert.strictEqual(last[127], 0.5);

  // BYPASS gives the dry signal at unity gain whatever OUTPUT is, also on the first state.
  const by = processor({
    run: (l, r, n) => {
      for (let i = 0; i < n; i++) l[i] = r[i] = 0;
    },
  });
  by.send({ type: 'state', state: { bypass: true, out: 12 } });
  const [bl] = block(by.p, x, x);
  assert.strictEqual(bl[5], 0.5);
});

test('input cleaning: unusable samples become 0, huge ones are held to 64; mono feeds both sides', () => {
  const { p, send } = processor();
  send({ type: 'state', state: {} });
  const input = [NaN, Infinity, -Infinity, 1e-25, -1e-25, 100, -100, 0.25];
  const [l, r] = block(p, input);
  assert.deepStrictEqual(Array.from(l), [0, 0, 0, 0, 0, 64, -64, 0.25]);
  assert.deepStrictEqual(Array.from(r), Array.from(l));
});

test('the side-chain is the second input, cleaned and not delayed; zeros without one', () => {
  const keys = [];
  const { p, send } = processor({
    latency: 10,
    run() {
      keys.push([this.hasSide, this.keyL[3], this.keyR[3]]);
    },
  });
  send({ type: 'state', state: {} });
  const x = ramp(16);
  block(p, x, x, [ramp(16, () => 0.3), ramp(16, () => NaN)]);
  block(p, x, x);
  assert.deepStrictEqual(keys, [
    [true, Math.fround(0.3), 0],
    [false, 0, 0],
  ]);
});

test('MIX 0 gives the dry signal delayed by exactly the latency, for any block size', () => {
  const silentWet = (l, r, n) => {
    for (let i = 0; i < n; i++) l[i] = r[i] = 0;
  };
  const x = ramp(1500, (i) => ((i * 7919) % 1000) / 1000 - 0.5);
  for (const size of [1, 100, 128, 300, 1024]) {
    const { p, send } = processor({ latency: 96, run: silentWet });
    send({ type: 'state', state: { mix: 0 } });
    const out = [];
    for (let at = 0; at < x.length; at += size) out.push(...block(p, x.subarray(at, at + size))[0]);
    for (const i of [0, 95, 96, 97, 500, 1499]) assert.strictEqual(out[i], i < 96 ? 0 : x[i - 96], `block ${size}, sample ${i}`);
  }
  // Across the end of the dry line (131072 positions), with chunks that straddle it.
  const { p, send } = processor({ latency: 1000, run: silentWet });
  send({ type: 'state', state: { mix: 0 } });
  const long = 131072 + 3000;
  const y = (i) => Math.fround(((i * 7919) % 1000) / 1000 - 0.5);
  let ok = 0;
  for (let at = 0; at < long; at += 300) {
    const [l] = block(
      p,
      ramp(300, (i) => y(at + i)),
    );
    for (let i = 0; i < 300; i++) if (l[i] === (at + i < 1000 ? 0 : y(at + i - 1000))) ok++;
  }
  assert.strictEqual(ok, Math.ceil(long / 300) * 300);
});

test('a latency change fades down, switches while silent, waits for the new delay, fades up', () => {
  const { p, send, posted } = processor({ latency: 96 });
  send({ type: 'state', state: {} });
  const one = ramp(128, () => 0.5);
  block(p, one, one);
  p.lat = 192;
  const ends = [];
  for (let c = 0; c < 8; c++) ends.push(block(p, one, one)[0][127]);
  const fade = (u) => 0.5 * u * u * (3 - 2 * u);
  const step = 128 / 480;
  assert.ok(Math.abs(ends[0] - fade(1 - step)) < 1e-7);
  assert.strictEqual(ends[3], 0); // fourth chunk: the fade reaches 0
  assert.strictEqual(ends[4], 0); // switched and silent
  assert.strictEqual(ends[5], 0); // waiting while 192 samples refill
  assert.ok(Math.abs(ends[6] - fade(step)) < 1e-7);
  assert.strictEqual(p.appliedLatency, 192);
  assert.ok(meters(posted).some((m) => m.latency === 192));
});

test('meter messages: only once ready, every 512 samples or more, with peaks that restart', () => {
  const { p, send, posted } = processor({
    hooks: {
      reportExtra(o) {
        o.red = 3;
      },
    },
  });
  // 1024 samples before the first state: the count and peaks restart twice, silently.
  for (let i = 0; i < 8; i++)
    block(
      p,
      ramp(128, () => 0.9),
    );
  assert.deepStrictEqual(posted, [], 'nothing before the first state');

  send({ type: 'state', state: {} });
  const loud = ramp(300, () => 0.8);
  const quiet = ramp(300, () => 0.1);
  block(p, loud, loud);
  block(p, quiet, quiet); // 600 samples: one message
  block(p, quiet, quiet);
  block(p, quiet, quiet); // 600 more: the second
  const m = meters(posted);
  assert.strictEqual(m.length, 2);
  assert.deepStrictEqual(Object.keys(m[0]), ['type', 'inPk', 'outPk', 'latency', 'load', 'overruns', 'span', 'red']);
  assert.deepStrictEqual([m[0].inPk, m[0].outPk, m[0].span, m[0].red], [Math.fround(0.8), Math.fround(0.8), 600, 3]);
  assert.deepStrictEqual([m[1].inPk, m[1].outPk, m[1].span], [Math.fround(0.1), Math.fround(0.1), 600]);
  for (const x of m) assert.ok(x.span >= 512);
  assert.ok(!('live' in m[0]) && !('sr' in m[0]));
});

test('load and overruns come from a whole-millisecond clock', () => {
  // Each block is timed by two readings; busy times per block in whole milliseconds.
  const busy = [];
  let now = 1000;
  let reading = 0;
  const clock = () => {
    if (reading++ % 2 === 1) now += busy.shift() || 0;
    return now;
  };
  const { p, send, posted } = processor({ clock });
  send({ type: 'state', state: {} });
  // 128 samples at 48 kHz last 2.67 ms: 4 ms or more is an overrun, 3 ms is not.
  busy.push(3, 4, 9);
  for (let i = 0; i < 400; i++) block(p, ramp(128));
  const m = meters(posted);
  const lastMeter = m[m.length - 1];
  assert.strictEqual(lastMeter.overruns, 2);
  assert.strictEqual(m[0].load, 0, 'no load before a second of audio');
  // A second of audio (375 blocks, or 376 where the summed durations fall short) with 16 ms busy.
  assert.ok(lastMeter.load <= 0.016 && lastMeter.load >= 0.016 / (1 + 128 / 48000), String(lastMeter.load));
});

test('the fault path: cleaned input for the failed block, three messages, a clean restart', () => {
  let fail = 0;
  const { p, send, posted, calls } = processor({
    run(l, r, n) {
      if (fail > 0) {
        fail--;
        throw new Error('engine broke');
      }
      for (let i = 0; i < n; i++) {
        l[i] *= 0.5;
        r[i] *= 0.5;
      }
    },
  });
  send({ type: 'state', state: {} });
  const resets = calls.reset;
  const x = ramp(128, () => 0.4);
  fail = 5;
  for (let i = 0; i < 5; i++) {
    const [l] = block(p, [NaN, 200, ...x.subarray(2)]);
    assert.deepStrictEqual([l[0], l[1], l[2]], [0, 64, Math.fround(0.4)]);
  }
  assert.deepStrictEqual(
    faults(posted).map((f) => f.message),
    ['engine broke', 'engine broke', 'engine broke'],
  );
  assert.strictEqual(calls.reset - resets, 5);
  assert.strictEqual(block(p, x)[0][64], Math.fround(0.2), 'the sound goes on');

  // A failing message handler runs the fault path alone; a failing reset is ignored.
  const m = processor({
    hooks: {
      changed() {
        this.broke = true;
        throw new TypeError('bad state');
      },
      reset() {
        if (this.broke) throw new Error('no reset');
      },
    },
  });
  m.send({ type: 'state', state: {} });
  assert.deepStrictEqual(faults(m.posted), [{ type: 'fault', message: 'bad state' }]);
});

test('an output outside +-1e9 becomes 0 and ends the block with "output was not a number"', () => {
  const bad = [1e10, -2e9, NaN, Infinity];
  for (const v of bad) {
    const { p, send, posted, calls } = processor({
      run(l) {
        l[3] = v;
      },
    });
    send({ type: 'state', state: {} });
    const resets = calls.reset;
    const x = ramp(128, () => 0.25);
    const [l, r] = block(p, x, x);
    assert.deepStrictEqual([l[2], l[3], r[3], l[4]], [0.25, 0, 0, 0.25], String(v));
    assert.deepStrictEqual(faults(posted), [{ type: 'fault', message: 'output was not a number' }]);
    assert.strictEqual(calls.reset - resets, 1);
  }
});

test('the filter kit: cookbook sections held to usable designs, memories flushed', () => {
  const { B } = scope();
  const dcGain = (c) => (c[0] + c[1] + c[2]) / (1 + c[3] + c[4]);
  const nyquistGain = (c) => (c[0] - c[1] + c[2]) / (1 - c[3] + c[4]);
  const lp = B.biquad(0, 1000, 0.707, 48000);
  const hp = B.biquad(1, 1000, 0.707, 48000);
  assert.ok(Math.abs(dcGain(lp) - 1) < 1e-12 && Math.abs(nyquistGain(lp)) < 1e-12);
  assert.ok(Math.abs(dcGain(hp)) < 1e-12 && Math.abs(nyquistGain(hp) - 1) < 1e-12);
  assert.deepStrictEqual(B.biquad(0, 1, 0.707, 48000), B.biquad(0, 5, 0.707, 48000));
  assert.deepStrictEqual(B.biquad(1, 1e6, 0.707, 48000), B.biquad(1, 0.45 * 48000, 0.707, 48000));
  assert.deepStrictEqual(B.biquad(0, 500, 0, 48000), B.biquad(0, 500, 0.05, 48000));
  const kept = new Float64Array(5);
  assert.strictEqual(B.biquad(0, 1000, 0.707, 48000, kept), kept);
  assert.deepStrictEqual(Array.from(kept), Array.from(lp));

  // A step through the low-pass settles on the step.
  const z = [0, 0];
  let y = 0;
  for (let i = 0; i < 4800; i++) y = B.filt(lp, z, 1);
  assert.ok(Math.abs(y - 1) < 1e-9);

  const mem = [NaN, 1e-21, -Infinity, 0.5, -1e-20, 2e-20];
  B.flush(mem);
  assert.deepStrictEqual(mem, [0, 0, 0, 0.5, -1e-20, 2e-20]);
});
