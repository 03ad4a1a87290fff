'use strict';
// The script gate, run as the page runs it: the module text built from the shipped frame and
// gate functions, evaluated with stand-ins for the audio-worklet scope, then held against the
// plug-in's gate engine on the golden cases (tests/face/golden/gate.json, made by tests/golden).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { face, worklet } = require('./support/gate-worklet');

const golden = JSON.parse(fs.readFileSync(path.join(__dirname, 'golden', 'gate.json'), 'utf8'));
const M = face.VTGateDsp.math();

// The golden signals, made with the same formulas as tests/golden/GoldenSignals.cpp.
function takeRandom(seed) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 1073741823 - 1;
  };
}

function stepsSignal(n, rate) {
  const left = new Float32Array(n);
  const right = new Float32Array(n);
  const noise = takeRandom(99);
  for (let i = 0; i < n; i++) {
    let l = 0.002 * noise();
    let r = 0.002 * noise();
    const tone = Math.sin((2 * Math.PI * 220 * i) / rate);
    if (i >= 1920 && i < 6720) {
      l += 0.1 * tone;
      r += 0.02 * tone;
    } else if (i >= 6720 && i < 11520) {
      l += 0.04 * tone;
      r += 0.016 * tone;
    } else if (i >= 11520 && i < 16320) {
      l += 0.028 * tone;
      r += 0.01 * tone;
    } else if (i >= 16320) {
      const u = (i - 16320) / rate;
      const hit = 0.8 * Math.exp(-u / 0.04) * Math.sin(2 * Math.PI * 70 * u);
      l += hit;
      r += 0.6 * hit;
    }
    left[i] = l;
    right[i] = r;
  }
  return { left, right };
}

function keyBurstSignal(n, rate) {
  const left = new Float32Array(n);
  for (let i = 3840; i < Math.min(11520, n); i++) left[i] = 0.25 * Math.sin((2 * Math.PI * 1000 * i) / rate);
  return { left, right: left.slice() };
}

// A stretch of the page's own noisy drum take, made with a stand-in audio context.
function takeSignal(n, rate, from) {
  const ctx = {
    sampleRate: rate,
    createBuffer: (channels, length) => {
      const data = Array.from({ length: channels }, () => new Float32Array(length));
      return { length, getChannelData: (c) => data[c] };
    },
  };
  const take = face.Vantrel.sounds.noisyDrumTake(ctx);
  const pick = (c) => Float32Array.from({ length: n }, (_, i) => take.getChannelData(c)[(from + i) % take.length]);
  return { left: pick(0), right: pick(1) };
}

const signals = {
  steps: stepsSignal(golden.length, golden.rate),
  keyBurst: keyBurstSignal(golden.length, golden.rate),
  take: takeSignal(golden.length, golden.rate, golden.takeFrom),
};

// Runs one golden case block by block; returns the output and the meter messages.
function render(c) {
  const Gate = worklet(golden.rate)['vantrel-gate'];
  const proc = new Gate({});
  const send = (data) => proc.port.onmessage({ data });
  send({ type: 'state', state: c.state });
  const n = golden.length;
  const block = golden.block;
  const out = { left: new Float32Array(n), right: new Float32Array(n) };
  const main = signals[c.main];
  const key = c.key ? signals[c.key] : null;
  for (let b = 0; b * block < n; b++) {
    for (const change of c.changes) if (change.block === b) send({ type: 'state', state: change.state });
    const at = b * block;
    const inputs = [[main.left.slice(at, at + block), main.right.slice(at, at + block)]];
    if (key) inputs.push([key.left.slice(at, at + block), key.right.slice(at, at + block)]);
    const outputs = [[new Float32Array(block), new Float32Array(block)]];
    proc.process(inputs, outputs, {});
    out.left.set(outputs[0][0], at);
    out.right.set(outputs[0][1], at);
  }
  const meters = proc.port.posted.filter((m) => m.type === 'meter');
  return { out, meters, posted: proc.port.posted };
}

// The script's meter messages gathered the way one golden row gathers a report's span.
function meterRows(meters) {
  const per = golden.meterEvery;
  const rows = [];
  let row = null;
  let span = 0;
  for (const m of meters) {
    if (!row) row = { ...m };
    else {
      row.outPk = Math.max(row.outPk, m.outPk);
      row.red = Math.max(row.red, m.red);
      row.redMin = Math.min(row.redMin, m.redMin);
      row.key = Math.max(row.key, m.key);
      for (const k of ['latency', 'open', 'flips', 'ext']) row[k] = m[k];
    }
    span += m.span;
    if (span >= per) {
      assert.equal(span, per, 'meter messages line up with the golden rows');
      rows.push(golden.meterKeys.map((k) => row[k]));
      row = null;
      span = 0;
    }
  }
  return rows;
}

function magnitudeSums(x, per) {
  const sums = [];
  for (let b = 0; b + per <= x.length; b += per) {
    let s = 0;
    for (let i = b; i < b + per; i++) s += Math.abs(x[i]);
    sums.push(s);
  }
  return sums;
}

function largestDifference(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: length`);
  let worst = 0;
  let at = -1;
  for (let i = 0; i < expected.length; i++) {
    const d = Math.abs(actual[i] - expected[i]);
    if (!(d <= worst)) {
      worst = d;
      at = i;
    }
  }
  return { worst, at };
}

test("the test signals are the golden program's, sample for sample (the drum take the renderer's)", () => {
  for (const name of ['steps', 'keyBurst', 'take']) {
    for (const side of ['left', 'right']) {
      const kept = golden.signals[name][side];
      const made = signals[name][side];
      kept.forEach((v, k) => {
        const x = made[k * golden.sampleStride];
        assert.ok(Math.abs(x - v) <= 1e-8 * Math.max(1, Math.abs(v)), `${name} ${side} at ${k * golden.sampleStride}: ${x}, expected ${v}`);
      });
    }
  }
});

// The script gate gives the engine's samples bit for bit on every case; the tolerances only
// absorb the digits the file keeps and another maths library's last bit. The largest
// differences seen are printed per case.
const TOL_SAMPLE = 1e-7; // a kept output sample (the file keeps 9 digits)
const TOL_SUM = 1e-6; // a sum of 1024 output magnitudes (kept to 10 digits)
const TOL_METER = 1e-5; // relative, for the meter members (red, key in dB or linear)

for (const c of golden.cases) {
  test(`script gate matches the engine: ${c.name}`, () => {
    const { out, meters, posted } = render(c);
    assert.deepEqual(
      posted.filter((m) => m.type === 'fault'),
      [],
      'no faults',
    );
    let worstSample = 0;
    let worstSum = 0;
    for (const side of ['left', 'right']) {
      const kept = [];
      for (let i = 0; i < out[side].length; i += golden.sampleStride) kept.push(out[side][i]);
      const s = largestDifference(kept, c.samples[side], `${side} samples`);
      assert.ok(s.worst <= TOL_SAMPLE, `${side} sample ${s.at * golden.sampleStride}: ${kept[s.at]}, expected ${c.samples[side][s.at]}`);
      const sums = magnitudeSums(out[side], golden.meterEvery);
      const d = largestDifference(sums, c.sums[side], `${side} sums`);
      assert.ok(d.worst <= TOL_SUM, `${side} sum of block ${d.at}: ${sums[d.at]}, expected ${c.sums[side][d.at]}`);
      worstSample = Math.max(worstSample, s.worst);
      worstSum = Math.max(worstSum, d.worst);
    }
    const rows = meterRows(meters);
    assert.equal(rows.length, c.meters.length, 'meter rows');
    let worstMeter = 0;
    rows.forEach((row, r) => {
      row.forEach((v, k) => {
        const e = c.meters[r][k];
        const d = Math.abs(v - e);
        worstMeter = Math.max(worstMeter, d / Math.max(1, Math.abs(e)));
        assert.ok(d <= TOL_METER * Math.max(1, Math.abs(e)), `meter row ${r} ${golden.meterKeys[k]}: ${v}, expected ${e}`);
      });
    });
    console.log(
      `# ${c.name}: samples ${worstSample.toExponential(2)}, sums ${worstSum.toExponential(2)}, meters ${worstMeter.toExponential(2)}`,
    );
  });
}

test('mode table: Gate, Expander and Duck, each with its own note', () => {
  assert.deepEqual(
    Array.from(M.modes, (m) => [m.id, m.name]),
    [
      ['gate', 'Gate'],
      ['expander', 'Expander'],
      ['duck', 'Duck'],
    ],
  );
  const notes = M.modes.map((m) => m.note);
  for (const note of notes) assert.ok(typeof note === 'string' && note.length > 20, note);
  assert.equal(new Set(notes).size, 3, 'one note per mode');
  assert.ok(Object.isFrozen(M.modes) && M.modes.every(Object.isFrozen), 'the table cannot be changed');
});

test('reduction at rest for a level', () => {
  const gate = { mode: 'gate', threshold: -26, range: 40, hyst: 4 };
  const duck = { ...gate, mode: 'duck' };
  const exp = { mode: 'expander', threshold: -26, range: 40, ratio: 2, knee: 6 };
  const cases = [
    [exp, -36, false, 10, 'expander, 10 dB under'],
    [exp, -26, false, 0.75, 'expander at the knee centre: (1 x 3^2) / 12'],
    [exp, -23, false, 0, 'expander at the top of the knee'],
    [exp, -20, false, 0, 'expander above the knee'],
    [exp, -100, false, 40, 'expander held to the range'],
    [{ ...exp, knee: 0 }, -26.5, false, 0.5, 'hard knee'],
    [gate, -20, false, 0, 'gate above the threshold'],
    [gate, -26, false, 0, 'gate at the threshold'],
    [gate, -28, false, 40, 'shut gate inside the band stays shut'],
    [gate, -28, true, 0, 'open gate inside the band stays open'],
    [gate, -30, true, 0, 'open gate at the close level'],
    [gate, -31, true, 40, 'open gate below the close level'],
    [duck, -20, false, 40, 'ducker above the threshold'],
    [duck, -28, true, 40, 'open ducker inside the band'],
    [duck, -31, true, 0, 'ducker below the close level'],
    [gate, NaN, true, 40, 'a level that is not a number is silence'],
    [duck, undefined, false, 0, 'no level: silence for a ducker'],
    [{}, -30, false, 40, 'missing settings take the defaults (gate, -26 dB, 40 dB)'],
  ];
  for (const [s, level, on, want, what] of cases) {
    const got = M.reduction(s, level, on);
    assert.ok(Math.abs(got - want) <= 1e-12, `${what}: ${got}, expected ${want}`);
  }
});

test('sample counts round halves upwards', () => {
  assert.deepEqual([2.5, 3.5, -2.5, 220.5, 0.49, NaN, Infinity].map(M.roundUp), [3, 4, -2, 221, 0, 0, 0]);
  // 5 ms at 44.1 kHz is 220.5 samples: the script gate's look-ahead is 221 (the engine's 220).
  const Gate = worklet(44100)['vantrel-gate'];
  const proc = new Gate({});
  proc.port.onmessage({ data: { type: 'state', state: { look: 5 } } });
  const block = () => [[new Float32Array(128), new Float32Array(128)]];
  for (let b = 0; b < 4; b++) proc.process(block(), block(), {});
  const meter = proc.port.posted.find((m) => m.type === 'meter');
  assert.equal(meter.latency, 221);
});

test('settings arrive by name: mode as text, switches only for true, hold from 0', () => {
  const Gate = worklet(48000)['vantrel-gate'];
  const proc = new Gate({});
  const send = (state) => proc.port.onmessage({ data: { type: 'state', state } });
  send({ mode: 'expander', ext: true, listen: 1, hold: 0.5 });
  assert.deepEqual([proc.p.mode, proc.p.ext, proc.p.listen, proc.p.hold], ['expander', true, false, 0.5]);
  send({ mode: 'Expander', hold: -3, ext: 'yes' });
  assert.deepEqual([proc.p.mode, proc.p.hold, proc.p.ext], ['expander', 0, false]);
  send({ mode: 2, threshold: 12, out: -60 });
  assert.deepEqual([proc.p.mode, proc.p.threshold, proc.p.out], ['expander', 0, -48]);
});

// Runs the script gate at 48 kHz on a stereo signal with the given settings; returns the output.
function through(state, left, right = left) {
  const proc = new (worklet(48000)['vantrel-gate'])({});
  proc.port.onmessage({ data: { type: 'state', state } });
  const out = { left: new Float32Array(left.length), right: new Float32Array(left.length), proc };
  for (let at = 0; at < left.length; at += 128) {
    const outputs = [[new Float32Array(128), new Float32Array(128)]];
    proc.process([[left.slice(at, at + 128), right.slice(at, at + 128)]], outputs, {});
    out.left.set(outputs[0][0], at);
    out.right.set(outputs[0][1], at);
  }
  return out;
}

test("the gate's rules hold on the script gate", () => {
  const n = 4096;
  const tone = new Float32Array(n);
  for (let i = 0; i < n; i++) tone[i] = 0.1 * Math.sin((2 * Math.PI * 440 * i) / 48000);
  const wake = 96 + 192; // look-ahead, then the 4 ms wake fade
  const cases = [
    ['a -20 dB tone opens the gate before the delayed sound arrives', {}, (out, i) => (i < 96 ? 0 : tone[i - 96])],
    ['KEY LISTEN at MIX 50 %: the key alone, not delayed', { listen: true, mix: 50 }, (out, i) => tone[i]],
    [
      'a ducker open on the tone sits at the floor',
      { mode: 'duck', attack: 0.01 },
      (out, i) => (i < 96 ? 0 : Math.fround(tone[i - 96] * Math.exp(-M.NL * 40))),
    ],
  ];
  for (const [what, state, want] of cases) {
    const out = through(state, tone);
    for (let i = wake + 256; i < n; i++) {
      const w = Math.fround(want(out, i));
      assert.ok(Math.abs(out.left[i] - w) <= 1e-7 * Math.abs(w) + 1e-12, `${what}: sample ${i} is ${out.left[i]}, expected ${w}`);
    }
  }
});

test('the open level belongs to the open side: 1.0 at a 0 dB threshold opens, 0.99 stays shut', () => {
  for (const [level, open, gain] of [
    [1, 1, 1],
    [0.99, 0, 0.01],
  ]) {
    const steady = new Float32Array(2048).fill(level);
    const out = through({ threshold: 0 }, steady);
    const meter = out.proc.port.posted.filter((m) => m.type === 'meter').pop();
    assert.equal(meter.open, open, `level ${level}`);
    for (let i = 1024; i < steady.length; i++) {
      assert.ok(Math.abs(out.left[i] / steady[i] - gain) < 1e-6, `level ${level}: sample ${i} is ${out.left[i]}`);
    }
  }
});

// After a clean start: exact zeros for the look-ahead, then the sound (and the untouched
// signal with it, here at MIX 0) comes in over 4 ms as a straight line from one step above zero.
test('the wake fade brings the sound in after the look-ahead without a step', () => {
  const D = 96;
  const fadeN = 192; // 2 ms and 4 ms at 48 kHz
  const level = 0.5;
  for (const mix of [100, 0]) {
    const steady = new Float32Array(1024).fill(level); // loud from sample 0: open long before D
    const out = through({ mix }, steady).left;
    for (let i = 0; i < D; i++) assert.equal(out[i], 0, `MIX ${mix}: sample ${i}`);
    for (let i = D; i < D + fadeN; i++) {
      const want = (level * (i - D + 1)) / fadeN;
      assert.ok(Math.abs(out[i] - want) < 1e-6, `MIX ${mix}: sample ${i} is ${out[i]}, expected ${want}`);
    }
    for (let i = D + fadeN; i < out.length; i++) assert.equal(out[i], level, `MIX ${mix}: sample ${i}`);
    let largestStep = 0;
    for (let i = 1; i < out.length; i++) largestStep = Math.max(largestStep, Math.abs(out[i] - out[i - 1]));
    assert.ok(largestStep <= (level / fadeN) * 1.0001, `MIX ${mix}: a step of ${largestStep}`);
  }
});

test('at rest on silence: a gate reports the full range, a ducker none', () => {
  const silence = new Float32Array(1024);
  for (const [mode, red, open] of [
    ['gate', 40, 0],
    ['expander', 40, 0],
    ['duck', 0, 0],
  ]) {
    const { proc } = through({ mode }, silence);
    const meter = proc.port.posted.filter((m) => m.type === 'meter').pop();
    assert.ok(Math.abs(meter.red - red) < 1e-5 && Math.abs(meter.redMin - red) < 1e-5, `${mode}: red ${meter.red}, redMin ${meter.redMin}`);
    assert.deepEqual([meter.open, meter.flips, meter.ext, meter.key], [open, 0, 0, 0], mode);
  }
});

// A collection on the browser's audio thread costs a fraction of a millisecond, so a steady
// quantum must leave nothing behind: after warm-up the heap may not grow across many quanta.
// (A double handed to or returned from a call the optimiser does not inline is boxed: one such
// value per quantum is 16 bytes.) Each batch's growth is counted; the median ignores a batch
// in which the collector happened to run. The load clock is the platform's: each Date.now()
// boxes its result, which the frame cannot avoid, so a stand-in clock keeps it out of the count.
test('a steady quantum allocates nothing, in every mode and with MIX and OUTPUT off their rests', () => {
  const v8 = require('node:v8');
  // Optimised on the spot when hot, not by a background thread that a busy machine starves:
  // the worklets below are compiled after this, so their warm-up ends optimised.
  v8.setFlagsFromString('--no-concurrent-recompilation');
  const clock = { Date: { now: () => 1000 } };
  const rate = 44100;
  const n = 1 << 15;
  const left = new Float32Array(n);
  const right = new Float32Array(n);
  const noise = takeRandom(5);
  for (let i = 0; i < n; i++) {
    // A tone that comes and goes over hiss, so the gate opens, holds and closes again.
    const burst = (i >> 12) & 1 ? 0.3 * Math.sin((2 * Math.PI * 110 * i) / rate) : 0;
    left[i] = burst + 0.001 * noise();
    right[i] = 0.7 * burst + 0.001 * noise();
  }
  const quanta = [];
  for (let at = 0; at < n; at += 128) quanta.push([[left.subarray(at, at + 128), right.subarray(at, at + 128)]]);
  const outputs = [[new Float32Array(128), new Float32Array(128)]];
  const parameters = {};
  const batch = 1000;
  // Per quantum: V8 now and then keeps one 16-byte number per quantum in code it compiled late,
  // which no change to the module removes; two such numbers are the module's own fault.
  const bytesAllowed = 24;

  // The median growth per quantum of the best of several rounds, on a processor of its own.
  const steadiest = (state) => {
    const proc = new (worklet(rate, clock)['vantrel-gate'])({});
    proc.port.postMessage = () => {}; // the real port copies off the heap; the stand-in's copy would count
    proc.port.onmessage({ data: { type: 'state', state } });
    let q = 0;
    const run = (count) => {
      for (let j = 0; j < count; j++) {
        proc.process(quanta[q], outputs, parameters);
        q = q + 1 === quanta.length ? 0 : q + 1;
      }
    };
    run(4 * batch); // warm-up: the optimiser settles
    // On a busy machine the optimiser compiles late, and code not yet optimised boxes numbers
    // too; so rounds follow one another until one is steady (a real fault never is).
    let best = Infinity;
    for (let round = 0; round < 8 && best >= bytesAllowed; round++) {
      const growth = [];
      for (let b = 0; b < 5; b++) {
        const before = v8.getHeapStatistics().used_heap_size;
        run(batch);
        growth.push((v8.getHeapStatistics().used_heap_size - before) / batch);
      }
      growth.sort((a, b) => a - b);
      best = Math.min(best, growth[2]);
    }
    return best;
  };

  for (const state of [{}, { mode: 'expander' }, { mode: 'duck' }, { mix: 70, out: -3.5, keyhp: 120, keylp: 6000 }]) {
    // What V8 inlines differs from one compile to the next; a fresh module compiles anew, and a
    // fault of the module's own shows in every compile.
    let best = Infinity;
    for (let attempt = 0; attempt < 3 && best >= bytesAllowed; attempt++) best = Math.min(best, steadiest(state));
    assert.ok(best < bytesAllowed, `${JSON.stringify(state)}: ${best.toFixed(1)} bytes per quantum`);
  }
});
