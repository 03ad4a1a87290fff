'use strict';
// The preview sound: the seeded test sounds against the plug-in's own take, and the audio graph,
// Play/Stop and the sources against a stand-in Web Audio context and stand-in foot elements.
const test = require('node:test');
const assert = require('node:assert');
const { loadFace } = require('./support/load-face');

// A context that only makes buffers (what the sound makers use).
function bufferContext(rate) {
  return {
    sampleRate: rate,
    createBuffer(channels, length, r) {
      const data = Array.from({ length: channels }, () => new Float32Array(length));
      return { numberOfChannels: channels, length, sampleRate: r, getChannelData: (c) => data[c] };
    },
  };
}

const { Vantrel } = loadFace(['vantrel.js', 'vantrel-audio.js'], { URLSearchParams });
// Objects made inside the script's context, compared as plain data.
const plain = (x) => JSON.parse(JSON.stringify(x));
const { sounds } = Vantrel;

const rms = (x) => Math.sqrt(x.reduce((s, v) => s + v * v, 0) / x.length);
const peak = (...xs) => Math.max(...xs.map((x) => x.reduce((m, v) => Math.max(m, Math.abs(v)), 0)));

test('the seeded generator steps in 64-bit floating point and keeps the low 31 bits', () => {
  // From an independent double-precision implementation; exact integer arithmetic would part
  // from these at the second draw, where the product first needs more than 53 bits.
  const cases = [
    [4242, [0.6249834044137814, 0.9725775737060025, -0.4975781436055695, 0.43611288204427145, 0.40081739556120466]],
    [7, [0.19411211199510103, -0.40147042218732687, 0.08458399873653799, 0.9741837996749056, 0.3443708432320234]],
  ];
  for (const [seed, want] of cases) {
    const draw = sounds.random(seed);
    assert.deepStrictEqual(
      want.map(() => draw()),
      want,
      `seed ${seed}`,
    );
  }
});

test("the noisy drum take is the plug-in renderer's take, sample for sample", () => {
  // Expected figures from the C++ take (tools/kit/NoisyDrumTake.cpp). To regenerate: build
  // vantrel-gate-render, run `vantrel-gate-render -q --demo-dir DIR [--rate 44100]` and read
  // DIR/demo-take.wav (32-bit float, interleaved): the samples below, each channel's RMS, the peak.
  const cases = [
    {
      rate: 48000,
      length: 230400,
      rms: [0.13830831728237214, 0.13881950204291224],
      peak: 0.7066336274147034,
      samples: {
        0: [-0.17770177125930786, -0.2224305123090744],
        1: [-0.17520618438720703, -0.21950191259384155],
        1000: [-0.5414104461669922, -0.5968478322029114],
        28800: [0.008851646445691586, 0.013145572505891323],
        28830: [0.04305805265903473, 0.05257179215550423],
        57600: [-0.0018747911090031266, -0.0010567732388153672],
        100000: [0.013848946429789066, 0.00878042634576559],
        160000: [-0.3313850164413452, -0.33554184436798096],
        230399: [-0.1776767522096634, -0.223856121301651],
      },
    },
    {
      rate: 44100,
      length: 211680,
      rms: [0.1383327929536519, 0.13885278983925942],
      peak: 0.7052831649780273,
      samples: {
        0: [-0.17779026925563812, -0.22089968621730804],
        1000: [-0.41862499713897705, -0.4281829595565796],
        28800: [-0.20244799554347992, -0.21430057287216187],
        57600: [0.002416724804788828, 0.004238472320139408],
        160000: [0.06085899844765663, 0.06404226273298264],
        211679: [-0.18491151928901672, -0.22701431810855865],
      },
    },
  ];
  for (const c of cases) {
    const take = sounds.noisyDrumTake(bufferContext(c.rate));
    const l = take.getChannelData(0);
    const r = take.getChannelData(1);
    assert.strictEqual(take.numberOfChannels, 2);
    assert.strictEqual(l.length, c.length);
    for (const [i, [wl, wr]] of Object.entries(c.samples)) {
      assert.deepStrictEqual([l[i], r[i]], [wl, wr], `${c.rate} Hz, sample ${i}`);
    }
    assert.ok(Math.abs(rms(l) - c.rms[0]) < 1e-12 && Math.abs(rms(r) - c.rms[1]) < 1e-12, `${c.rate} Hz RMS`);
    assert.strictEqual(peak(l, r), c.peak);
  }
});

test('the drum loop is the same on every call, two bars at 104 bpm peaking at 0.7; pink noise differs', () => {
  const ctx = bufferContext(48000);
  const a = sounds.drumLoop(ctx);
  const b = sounds.drumLoop(ctx);
  assert.strictEqual(a.getChannelData(0).length, Math.round(8 * (60 / 104) * 48000));
  assert.deepStrictEqual([a.getChannelData(0), a.getChannelData(1)], [b.getChannelData(0), b.getChannelData(1)]);
  assert.ok(Math.abs(peak(a.getChannelData(0), a.getChannelData(1)) - 0.7) < 1e-7);
  assert.notDeepStrictEqual(a.getChannelData(0), a.getChannelData(1), 'hats and snares are panned');

  const p = sounds.pinkNoise(bufferContext(8000));
  const q = sounds.pinkNoise(bufferContext(8000));
  assert.strictEqual(p.getChannelData(0).length, 64000);
  assert.notDeepStrictEqual(p.getChannelData(0), q.getChannelData(0));
  assert.notDeepStrictEqual(p.getChannelData(0), p.getChannelData(1), 'channels made independently');
  for (const x of [p.getChannelData(0), p.getChannelData(1)]) assert.ok(Math.abs(rms(x) - Math.pow(10, -18 / 20)) < 1e-6);
});

test("monitor gain, the address's rate and the status text", () => {
  const { monitorGain, queryRate, statusText } = Vantrel.previewParts;
  const gains = [
    [-60, 0],
    [-61, 0],
    ['x', 0],
    [-20, 0.1],
    [0, 1],
    [6, 1],
    ['-6', Math.pow(10, -6 / 20)],
  ];
  for (const [v, g] of gains) assert.ok(Math.abs(monitorGain(v) - g) < 1e-12, `monitor ${v}`);
  const rates = [
    ['?rate=96000', 96000],
    ['?rate=7000', null],
    ['?rate=8000', 8000],
    ['?rate=192000', 192000],
    ['?rate=192001', null],
    ['?play&rate=44100', 44100],
    ['?rate=', null],
    ['?rate=fast', null],
    ['', null],
  ];
  for (const [q, r] of rates) assert.strictEqual(queryRate(q), r, q);
  assert.strictEqual(statusText('Noisy drum take', 48000), 'Noisy drum take \u00b7 48.0 kHz');
  assert.strictEqual(statusText('Pink noise', 44100), 'Pink noise \u00b7 44.1 kHz');
});

// --- The graph against a stand-in Web Audio API --------------------------------------------

function element(tag, props = {}) {
  const handlers = {};
  const classes = new Set();
  return {
    tag,
    value: '',
    textContent: '',
    clicks: 0,
    files: null,
    classList: { add: (c) => classes.add(c), remove: (c) => classes.delete(c), contains: (c) => classes.has(c) },
    addEventListener: (type, fn) => {
      (handlers[type] = handlers[type] || []).push(fn);
    },
    fire(type) {
      (handlers[type] || []).forEach((fn) => fn({ type }));
    },
    click() {
      this.clicks++;
    },
    ...props,
  };
}

function footElements() {
  const options = [
    ['take', 'Noisy drum take'],
    ['loop', 'Drum loop'],
    ['pink', 'Pink noise'],
    ['file', 'Audio file\u2026'],
  ].map(([value, textContent]) => ({ value, textContent }));
  return {
    play: element('button', { textContent: 'Play' }),
    source: element('select', { value: 'take', options }),
    monitor: element('input', { value: '-10' }),
    status: element('span', { textContent: 'Press Play' }),
    file: element('input'),
  };
}

// Records what the preview builds; `fail` names a step that throws.
function webAudio({ search = '', fail = {} } = {}) {
  const log = [];
  class Param {
    constructor(v) {
      this.value = v;
      this.events = [];
    }
    cancelScheduledValues(t) {
      this.events.push(['cancel', t]);
    }
    setValueAtTime(v, t) {
      this.value = v;
      this.events.push(['set', v, t]);
    }
    setTargetAtTime(v, t, tc) {
      this.events.push(['target', v, t, tc]);
    }
  }
  class AudioNode {
    constructor(kind) {
      this.kind = kind;
      this.links = [];
    }
    connect(to, out = 0, input = 0) {
      this.links.push([to, out, input]);
      log.push(['connect', this.kind, to.kind, input]);
      return to;
    }
    disconnect() {
      this.links = [];
      log.push(['disconnect', this.kind]);
    }
  }
  class AudioContext {
    constructor(options) {
      this.options = options;
      this.sampleRate = options.sampleRate || 44100;
      this.currentTime = 1.5;
      this.destination = new AudioNode('speakers');
      this.audioWorklet = {
        addModule: async (url) => {
          log.push(['module', url]);
          if (fail.module) throw new Error(fail.module);
        },
      };
      contexts.push(this);
    }
    async resume() {
      log.push(['resume']);
    }
    close() {}
    createGain() {
      const g = new AudioNode('gain');
      g.gain = new Param(1);
      return g;
    }
    createBuffer(c, n, r) {
      return bufferContext(r).createBuffer(c, n, r);
    }
    createBufferSource() {
      const s = new AudioNode('buffer');
      s.start = (t) => log.push(['start', t, s.loop, s.buffer.length]);
      s.stop = () => {
        log.push(['stop']);
        if (s.stopped) throw new Error('already stopped');
        s.stopped = true;
      };
      return s;
    }
    createMediaStreamSource(stream) {
      const s = new AudioNode('mic');
      s.stream = stream;
      return s;
    }
    async decodeAudioData(bytes) {
      if (fail.decode) throw new Error('undecodable');
      return this.createBuffer(2, bytes.byteLength, this.sampleRate);
    }
  }
  class AudioWorkletNode extends AudioNode {
    constructor(ctx, name, options) {
      super('worklet');
      this.name = name;
      this.options = options;
      this.port = {
        sent: [],
        postMessage(m) {
          this.sent.push(m);
        },
        onmessage: null,
      };
      nodes.push(this);
    }
  }
  const contexts = [];
  const nodes = [];
  const tracks = [];
  const navigator = {
    mediaDevices: {
      getUserMedia: async (constraints) => {
        log.push(['getUserMedia', constraints, monitorAtOpen()]);
        const t = {
          stopped: false,
          stop() {
            this.stopped = true;
          },
        };
        tracks.push(t);
        return { getTracks: () => [t] };
      },
    },
  };
  const monitorAtOpen = () => contexts[0] && contexts[0].mon && contexts[0].mon.gain.value;
  const globals = { AudioContext, AudioWorkletNode, navigator, URLSearchParams, location: { search } };
  return { globals, log, contexts, nodes, tracks };
}

async function openPreview(o = {}) {
  const audio = webAudio(o);
  const { Vantrel: V } = loadFace(['vantrel.js', 'vantrel-audio.js'], audio.globals);
  const els = footElements();
  const seen = { ready: [], messages: [], taps: 0 };
  const a = V.preview({
    code: 'registerProcessor("p", class {});',
    name: 'vantrel-gate',
    els,
    inputs: o.inputs,
    custom: { take: (ctx) => ({ main: ctx.createBuffer(2, 480, ctx.sampleRate), side: ctx.createBuffer(2, 480, ctx.sampleRate) }) },
    onReady: (x) => seen.ready.push(x),
    onMessage: (d) => seen.messages.push(d),
    tap: () => seen.taps++,
  });
  return { a, els, seen, audio, V };
}

const tick = () => new Promise((r) => setImmediate(r));

test('the graph: address rate, interactive latency, data: module, node and monitor, made once', async () => {
  const { a, seen, audio } = await openPreview({ search: '?play&rate=96000', inputs: 2 });
  await Promise.all([a.ensure(), a.ensure()]);
  assert.strictEqual(audio.contexts.length, 1);
  assert.deepStrictEqual(plain(audio.contexts[0].options), { latencyHint: 'interactive', sampleRate: 96000 });
  const url = audio.log.find((e) => e[0] === 'module')[1];
  const prefix = 'data:application/javascript;charset=utf-8,';
  assert.ok(url.startsWith(prefix));
  assert.strictEqual(decodeURIComponent(url.slice(prefix.length)), 'registerProcessor("p", class {});');
  assert.ok(!/[ "{};#]/.test(url.slice(prefix.length)), 'the text is percent-encoded');
  const node = audio.nodes[0];
  assert.strictEqual(node.name, 'vantrel-gate');
  assert.deepStrictEqual(plain(node.options), {
    numberOfInputs: 2,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    channelCount: 2,
    channelCountMode: 'explicit',
  });
  assert.deepStrictEqual(
    audio.log.filter((e) => e[0] === 'connect').map((e) => e.slice(1)),
    [
      ['gain', 'worklet', 1],
      ['worklet', 'gain', 0],
      ['gain', 'speakers', 0],
    ],
  );
  assert.ok(Math.abs(a.mon.gain.value - Math.pow(10, -10 / 20)) < 1e-12);
  assert.deepStrictEqual(seen.ready, [a]);
  node.port.onmessage({ data: { type: 'meter', inPk: 0.5 } });
  assert.deepStrictEqual(seen.messages, [{ type: 'meter', inPk: 0.5 }]);

  const single = await openPreview({ search: '?rate=7000' });
  await single.a.ensure();
  assert.deepStrictEqual(plain(single.audio.contexts[0].options), { latencyHint: 'interactive' });
  assert.strictEqual(single.audio.nodes[0].options.numberOfInputs, 1);
});

test('Play starts the chosen sound looping 0.05 s ahead, tells the engine, and Stop undoes it', async () => {
  const { a, els, seen, audio } = await openPreview({ search: '?rate=48000', inputs: 2 });
  els.play.fire('click');
  for (let i = 0; i < 5; i++) await tick();
  const starts = audio.log.filter((e) => e[0] === 'start');
  assert.deepStrictEqual(
    starts,
    [
      ['start', 1.55, true, 480],
      ['start', 1.55, true, 480],
    ],
    'main and side together',
  );
  assert.strictEqual(a.playing, true);
  assert.strictEqual(seen.taps, 1);
  assert.deepStrictEqual(plain(audio.nodes[0].port.sent), [{ type: 'host', playing: true, ppq: 0 }]);
  assert.deepStrictEqual([els.play.textContent, els.play.classList.contains('on')], ['Stop', true]);
  assert.strictEqual(els.status.textContent, 'Noisy drum take \u00b7 48.0 kHz');

  els.play.fire('click');
  assert.strictEqual(a.playing, false);
  assert.deepStrictEqual(plain(audio.nodes[0].port.sent.slice(-1)), [{ type: 'host', playing: false }]);
  assert.deepStrictEqual([els.play.textContent, els.play.classList.contains('on'), els.status.textContent], ['Play', false, 'Audio idle']);
  assert.strictEqual(audio.log.filter((e) => e[0] === 'stop').length, 2);
  a.stop(); // stopping again ignores the sources' complaints
});

test('each source: its label, the chooser for a file not loaded, the live input muted first', async () => {
  const labels = [
    ['loop', 'Drum loop \u00b7 8.0 kHz'],
    ['pink', 'Pink noise \u00b7 8.0 kHz'],
  ];
  for (const [id, want] of labels) {
    const { a, els } = await openPreview({ search: '?rate=8000' });
    els.source.value = id;
    await a.start();
    assert.strictEqual(els.status.textContent, want);
  }

  const f = await openPreview({ search: '?rate=48000' });
  f.els.source.value = 'file';
  f.els.source.fire('change');
  assert.strictEqual(f.els.file.clicks, 1, 'choosing "file" opens the chooser');
  await f.a.start();
  assert.deepStrictEqual([f.els.file.clicks, f.a.playing], [2, false], 'nothing starts without a file');

  const mic = await openPreview({ search: '?rate=48000' });
  mic.els.source.value = 'input';
  mic.audio.contexts.length = 0;
  await mic.a.ensure();
  mic.audio.contexts[0].mon = mic.a.mon;
  await mic.a.start();
  const open = mic.audio.log.find((e) => e[0] === 'getUserMedia');
  assert.deepStrictEqual(plain(open[1]), { audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
  assert.strictEqual(open[2], 0, 'the monitor is silent before the microphone opens');
  assert.strictEqual(mic.els.monitor.value, '-60');
  assert.strictEqual(mic.els.status.textContent, 'Live input \u00b7 monitor muted \u00b7 48.0 kHz');
  mic.a.stop();
  assert.strictEqual(mic.audio.tracks[0].stopped, true);
});

test('a chosen file is read, decoded, selected and started, or reported', async () => {
  const file = { name: 'hit.wav', arrayBuffer: async () => new ArrayBuffer(960) };
  const good = await openPreview({ search: '?rate=48000' });
  good.els.file.files = [file];
  good.els.file.value = 'C:\\fakepath\\hit.wav';
  good.els.file.fire('change');
  assert.strictEqual(good.els.status.textContent, 'Reading hit.wav\u2026');
  assert.strictEqual(good.els.file.value, '', 'the chooser is cleared');
  for (let i = 0; i < 10; i++) await tick();
  assert.deepStrictEqual([good.els.source.value, good.els.status.textContent], ['file', 'hit.wav \u00b7 48.0 kHz']);

  const bad = await openPreview({ search: '?rate=48000', fail: { decode: true } });
  await bad.a.loadFile(file);
  assert.strictEqual(bad.els.status.textContent, 'That file could not be read as audio');
});

test('any error while starting stops everything and says why', async () => {
  const { a, els } = await openPreview({ fail: { module: 'no worklets here' } });
  await a.start();
  assert.strictEqual(els.status.textContent, 'Audio could not start: no worklets here');
  assert.deepStrictEqual([a.playing, els.play.textContent], [false, 'Play']);
});

test('inside the plug-in the preview is a substitute marked host', async () => {
  const sentToEngine = [];
  const VTHost = { active: true, msg: (m) => sentToEngine.push(m) };
  const { Vantrel: V } = loadFace(['vantrel.js', 'vantrel-audio.js'], { VTHost });
  const ready = [];
  const messages = [];
  const a = V.preview({ onReady: (x) => ready.push(x), onMessage: (d) => messages.push(d) });
  assert.deepStrictEqual(ready, [], 'onReady waits for the current script turn');
  await tick();
  assert.deepStrictEqual(ready, [a]);
  assert.deepStrictEqual([a.host, a.ctx.sampleRate, a.playing], [true, 48000, false]);
  const states = [];
  a.post({ type: 'state', state: { threshold: -30 } });
  a.onState = (s) => states.push(s);
  a.post({ type: 'state', state: { threshold: -20 } });
  a.post({ type: 'ping' });
  a.post('not an object');
  assert.deepStrictEqual(states, [{ threshold: -20 }]);
  assert.deepStrictEqual(sentToEngine, [{ type: 'ping' }]);
  a.feed({ type: 'meter' });
  assert.deepStrictEqual(messages, [{ type: 'meter' }]);
  a.start();
  a.stop();
  assert.strictEqual(a.playing, false);
});
