'use strict';
// The script gate's cost, as the page's audio worklet runs it: 128-sample stereo quanta at
// 48 kHz on the noisy drum take and on pink noise, in ns per stereo sample and µs per quantum.
// With the C++ benchmark program's path it also runs the C++ engine on the same signals and
// prints the ratio.
//   node bench/face/gate-bench.js [--cpp build/bench/vantrel-gate-bench] [--seconds 2]
// Not a test: figures depend on the machine. The module runs in this realm (a vm context of
// its own runs the same code tens of times slower, which is not what a browser does).
const path = require('node:path');
const vm = require('node:vm');
const { execFileSync } = require('node:child_process');
const { loadFace, sourceText } = require('../../tests/face/support/load-face');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
};
const seconds = Math.max(0.2, Number(option('--seconds', '2')) || 2);
const cppBench = option('--cpp', '');

const rate = 48000;
const quantum = 128;

// The shipped scripts, in the page's order, defining their globals in this realm.
for (const name of ['vantrel.js', 'vantrel-audio.js', 'vantrel-worklet.js', 'gate-dsp.js'])
  vm.runInThisContext(sourceText(name), { filename: name });
const { Vantrel, VantrelWorklet, VTGateDsp } = globalThis;

// The worklet scope's globals, then the processor module exactly as the page builds it.
const registered = {};
globalThis.AudioWorkletProcessor = class {
  constructor() {
    this.port = { onmessage: null, postMessage() {} };
  }
};
globalThis.registerProcessor = (name, cls) => {
  registered[name] = cls;
};
globalThis.sampleRate = rate;
globalThis.currentTime = 0;
vm.runInThisContext('const B=(' + VantrelWorklet.frame + ')();const M=(' + VTGateDsp.math + ')();(' + VTGateDsp.gate + ')(B,M);', {
  filename: 'vantrel-gate module',
});
const Gate = registered['vantrel-gate'];

// The settings the gate face sends with its three controls at their defaults, from the face
// itself, so the benchmark runs what the page runs.
const liteState = loadFace(['vantrel.js', 'vt-host.js', 'vt-window.js', 'vt-lite.js', 'gate-lite.js']).VTGateLite.settings({
  threshold: -26,
  range: 40,
  release: 180,
  bypass: 0,
}).state;

const context = {
  sampleRate: rate,
  createBuffer: (channels, length) => {
    const data = Array.from({ length: channels }, () => new Float32Array(length));
    return { length, numberOfChannels: channels, sampleRate: rate, getChannelData: (c) => data[c] };
  },
};
const signals = {
  take: Vantrel.sounds.noisyDrumTake(context),
  pink: Vantrel.sounds.pinkNoise(context),
};

function nsPerStereoSample(buffer) {
  const proc = new Gate({});
  proc.port.onmessage({ data: { type: 'state', state: liteState } });
  const inputs = [[new Float32Array(quantum), new Float32Array(quantum)]];
  const outputs = [[new Float32Array(quantum), new Float32Array(quantum)]];
  const left = buffer.getChannelData(0);
  const right = buffer.getChannelData(1);
  let at = 0;
  const run = (count) => {
    for (let q = 0; q < count; q++) {
      if (at + quantum > buffer.length) at = 0;
      inputs[0][0].set(left.subarray(at, at + quantum));
      inputs[0][1].set(right.subarray(at, at + quantum));
      proc.process(inputs, outputs, {});
      at += quantum;
    }
  };
  run(Math.round(rate / quantum)); // a second to warm up the compiler
  const quanta = Math.round((seconds * rate) / quantum) * 5;
  const begin = process.hrtime.bigint();
  run(quanta);
  const ns = Number(process.hrtime.bigint() - begin);
  return ns / (quanta * quantum);
}

function cppNsPerStereoSample() {
  if (!cppBench) return {};
  const out = execFileSync(
    path.resolve(cppBench),
    ['--benchmark_filter=^engine/48000/128/(take|pink)$', '--benchmark_repetitions=3', '--benchmark_color=false'],
    { encoding: 'utf8', maxBuffer: 1 << 24 },
  );
  // The program's own summary: "48000/128/take   11.43 ..." (engine ns per stereo sample).
  const figures = {};
  for (const m of out.matchAll(/^48000\/128\/(take|pink)\s+([\d.]+)/gm)) figures[m[1]] = Number(m[2]);
  return figures;
}

const cpp = cppNsPerStereoSample();
console.log('signal  script ns/sample  µs/quantum  C++ ns/sample  script / C++');
for (const name of Object.keys(signals)) {
  // The median of five runs: the machine may be busy with other work.
  const runs = Array.from({ length: 5 }, () => nsPerStereoSample(signals[name])).sort((a, b) => a - b);
  const ns = runs[2];
  const ratio = cpp[name] ? (ns / cpp[name]).toFixed(2) + '×' : '—';
  const cppText = cpp[name] ? cpp[name].toFixed(1) : '—';
  console.log(
    `${name.padEnd(6)}  ${ns.toFixed(1).padStart(16)}  ${((ns * quantum) / 1000).toFixed(2).padStart(10)}  ${cppText.padStart(13)}  ${ratio.padStart(12)}`,
  );
}
console.log(`targets: a quantum under 53 µs, and within 4× of the C++ engine`);
