'use strict';
// The browser preview in Debian's chromium, from file://: the page plays its sounds through the
// script gate in an audio worklet, the meters, numbers and scene follow the engine's messages.
// Chromium runs with the autoplay policy relaxed (the page's `?play` starts without a gesture)
// and fake media devices (a generated tone as the live input).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const { previewDir } = require('./support/harness');
const { installBridge } = require('./support/bridge-stand-in');

const root = path.resolve(__dirname, '..', '..');
const { chromium } = require(path.join(root, 'node_modules', 'playwright-core'));

// Watches the worklet node from inside the page: what the page posts to the processor and
// what the processor posts back (window.__vtWorklet). Lets a test make the processor fail:
// a {type: "boom", times} message makes its next `times` chunks throw.
function spyWorklet() {
  const rec = { sent: [], meters: 0, faults: [], rate: 0, name: '', node: null, micAt: null };
  window.__vtWorklet = rec;
  const addModule = AudioWorklet.prototype.addModule;
  AudioWorklet.prototype.addModule = function (url, options) {
    const prefix = 'data:application/javascript;charset=utf-8,';
    if (String(url).startsWith(prefix)) {
      const failing =
        'const __register = registerProcessor;' +
        'globalThis.registerProcessor = (name, P) => __register(name, class extends P {' +
        'onMessage(d) { if (d && d.type === "boom") this.__boom = d.times; else if (super.onMessage) super.onMessage(d); }' +
        'run(l, r, n) { if (this.__boom > 0) { this.__boom--; throw new Error("test fault"); } super.run(l, r, n); } });';
      url = prefix + encodeURIComponent(failing) + String(url).slice(prefix.length);
    }
    return addModule.call(this, url, options);
  };
  const Native = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends Native {
    constructor(ctx, name, options) {
      super(ctx, name, options);
      rec.rate = ctx.sampleRate;
      rec.name = name;
      rec.node = this;
      const post = this.port.postMessage.bind(this.port);
      this.port.postMessage = (m, t) => {
        rec.sent.push(JSON.parse(JSON.stringify(m)));
        return post(m, t || []);
      };
      this.port.addEventListener('message', (e) => {
        const d = e.data || {};
        if (d.type === 'meter') {
          rec.meters++;
          rec.last = d;
        } else if (d.type === 'fault') {
          rec.faults.push(d.message);
        }
      });
    }
  };
  const getUserMedia = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  navigator.mediaDevices.getUserMedia = (c) => {
    rec.micAt = document.getElementById('monitor').value;
    return getUserMedia(c);
  };
}

let browser;
let fileUrl;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vt-preview-'));

test.before(async () => {
  fileUrl = pathToFileURL(path.join(previewDir(), 'index.html')).href;
  const args = [
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    '--autoplay-policy=no-user-gesture-required',
    '--use-fake-device-for-media-stream',
    '--use-fake-ui-for-media-stream',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser']).toString().trim();
  browser = await chromium.launch({ executablePath, args, headless: true });
});

test.after(async () => {
  if (browser) await browser.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

async function open(query, hosted = false) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  if (hosted) await page.addInitScript(installBridge);
  await page.addInitScript(spyWorklet);
  await page.goto(fileUrl + query, { waitUntil: 'load' });
  return { page, errors, close: () => context.close() };
}

// Runs fn on a fresh page at the query, which must raise no page error; the page closes after.
async function onPage(query, fn, hosted = false) {
  const { page, errors, close } = await open(query, hosted);
  try {
    await fn(page);
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
}

const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
const worklet = (page) =>
  page.evaluate(() => {
    const { node, ...rest } = window.__vtWorklet;
    return rest;
  });
const until = (page, fn, arg, timeout = 8000) => page.waitForFunction(fn, arg, { timeout, polling: 100 });

// What the page shows, sampled every 100 ms for `ms`.
function watch(page, ms) {
  return page.evaluate(
    (span) =>
      new Promise((done) => {
        const seen = [];
        const id = setInterval(() => {
          const v = VTGateLite.view();
          seen.push({
            open: v.open,
            red: v.red,
            lift: v.lift,
            key: v.key,
            active: v.active,
            nIn: document.getElementById('nIn').textContent,
            nOut: document.getElementById('nOut').textContent,
            bar: document.querySelector('#mIn i').style.height,
          });
        }, 100);
        setTimeout(() => {
          clearInterval(id);
          done(seen);
        }, span);
      }),
    ms,
  );
}

// A short 16-bit stereo WAV: a 440 Hz tone.
function wavFile(name, rate = 48000, seconds = 0.5) {
  const n = Math.round(rate * seconds);
  const b = Buffer.alloc(44 + n * 4);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + n * 4, 4);
  b.write('WAVE', 8);
  b.write('fmt ', 12);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(2, 22);
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate * 4, 28);
  b.writeUInt16LE(4, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36);
  b.writeUInt32LE(n * 4, 40);
  for (let i = 0; i < n; i++) {
    const v = Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 16000);
    b.writeInt16LE(v, 44 + i * 4);
    b.writeInt16LE(v, 46 + i * 4);
  }
  const file = path.join(tmp, name);
  fs.writeFileSync(file, b);
  return file;
}

test('?play from disk plays the take through the gate: messages arrive, meters, numbers and scene move', async () => {
  await onPage('?play&rate=48000', async (page) => {
    await until(page, () => window.__vtWorklet.meters >= 10);
    assert.strictEqual(await text(page, 'status'), 'Noisy drum take \u00b7 48.0 kHz');
    const w = await worklet(page);
    assert.deepStrictEqual([w.name, w.rate], ['vantrel-gate', 48000]);
    assert.strictEqual(w.sent[0].type, 'state', 'the settings go first');
    assert.deepStrictEqual(
      w.sent.find((m) => m.type === 'host'),
      { type: 'host', playing: true, ppq: 0 },
    );
    for (const k of ['inPk', 'outPk', 'latency', 'load', 'overruns', 'span', 'red', 'redMin', 'key', 'open']) {
      assert.ok(typeof w.last[k] === 'number' || (k === 'open' && typeof w.last[k] === 'boolean'), `${k}: ${w.last[k]}`);
    }
    assert.ok(w.last.span >= 512 && !('live' in w.last));

    // 2.4 s of the 4.8 s take: kicks and snares open the gate, the hiss between them shuts it.
    const seen = await watch(page, 2400);
    assert.ok(seen.every((s) => s.active));
    const opens = seen.map((s) => s.open);
    const lifts = seen.map((s) => s.lift);
    assert.ok(Math.max(...opens) > 0.9 && Math.min(...opens) < 0.1, `open ${Math.min(...opens)} .. ${Math.max(...opens)}`);
    assert.ok(Math.max(...lifts) - Math.min(...lifts) > 0.3, 'the portcullis moves');
    assert.ok(new Set(seen.map((s) => s.nIn)).size > 3 && !seen.some((s) => s.nIn === '\u2014'), 'the In number follows');
    assert.ok(new Set(seen.map((s) => s.bar)).size > 3, 'the In bar moves');
  });
});

test("the address's rate: 96000 opens the context at 96 kHz, 7000 is ignored", async () => {
  const cases = [
    ['?rate=96000', (r) => r === 96000, 'Noisy drum take \u00b7 96.0 kHz'],
    ['?rate=7000', (r) => r !== 7000 && r >= 8000, null],
  ];
  for (const [query, rateOk, status] of cases) {
    await onPage(query, async (page) => {
      await page.click('#play');
      await until(page, () => window.__vtWorklet.meters >= 2);
      const w = await worklet(page);
      assert.ok(rateOk(w.rate), `${query}: ${w.rate}`);
      const shown = await text(page, 'status');
      assert.strictEqual(shown, status || `Noisy drum take \u00b7 ${(w.rate / 1000).toFixed(1)} kHz`);
    });
  }
});

test('every source plays; the live input is muted before the microphone opens', async () => {
  await onPage('?play&rate=48000', async (page) => {
    await until(page, () => window.__vtWorklet.meters >= 2);
    const cases = [
      ['loop', 'Drum loop'],
      ['pink', 'Pink noise'],
      ['input', 'Live input \u00b7 monitor muted'],
    ];
    for (const [id, label] of cases) {
      if (id === 'input') {
        // Not in the gate's list, but the preview offers it to pages that list it.
        await page.evaluate(() => {
          const o = document.createElement('option');
          o.value = 'input';
          o.textContent = 'Live input';
          document.getElementById('source').appendChild(o);
        });
      }
      await page.selectOption('#source', id);
      await until(page, (t) => document.getElementById('status').textContent === t, `${label} \u00b7 48.0 kHz`);
      const before = (await worklet(page)).meters;
      await until(page, (n) => window.__vtWorklet.meters >= n + 3, before);
    }
    assert.strictEqual((await worklet(page)).micAt, '-60');

    await page.setInputFiles('#audioFile', wavFile('tone.wav'));
    await until(page, () => document.getElementById('status').textContent === 'tone.wav \u00b7 48.0 kHz');
    assert.strictEqual(await page.evaluate(() => document.getElementById('source').value), 'file');
    assert.strictEqual(await page.evaluate(() => document.getElementById('audioFile').value), '');
    fs.writeFileSync(path.join(tmp, 'noise.wav'), 'not audio at all');
    await page.setInputFiles('#audioFile', path.join(tmp, 'noise.wav'));
    await until(page, () => document.getElementById('status').textContent === 'That file could not be read as audio');
  });
});

test('a fault in the engine is shown, and the sound goes on', async () => {
  await onPage('?play&rate=48000', async (page) => {
    await until(page, () => window.__vtWorklet.meters >= 2);
    await page.evaluate(() => window.__vtWorklet.node.port.postMessage({ type: 'boom', times: 5 }));
    await until(page, () => document.getElementById('status').textContent === 'Audio engine recovered: test fault');
    const after = (await worklet(page)).meters;
    await until(page, (n) => window.__vtWorklet.meters >= n + 5 && window.__vtWorklet.last.inPk > 0, after);
    assert.deepStrictEqual((await worklet(page)).faults, ['test fault', 'test fault', 'test fault']);
  });
});

test('Stop tells the engine playing false, and the meters fall to "\u2014"', async () => {
  await onPage('?play&rate=48000', async (page) => {
    await until(page, () => window.__vtWorklet.meters >= 5 && document.getElementById('nIn').textContent !== '\u2014');
    await page.click('#play');
    const w = await worklet(page);
    assert.deepStrictEqual(w.sent[w.sent.length - 1], { type: 'host', playing: false });
    assert.deepStrictEqual([await text(page, 'play'), await text(page, 'status')], ['Play', 'Audio idle']);
    assert.strictEqual(await page.evaluate(() => document.getElementById('play').classList.contains('on')), false);
    await until(page, () => document.getElementById('nGr').textContent === '\u2014' && !VTGateLite.view().active, null, 2000);
    // The slow traces fall 8 dB a second to the bottom of the -60 dB scale.
    await until(page, () => ['nIn', 'nOut'].every((id) => document.getElementById(id).textContent === '\u2014'), null, 12000);
  });
});

test('inside the plug-in the page makes no preview, even with ?play', async () => {
  await onPage(
    '?play&rate=48000',
    async (page) => {
      await page.waitForTimeout(300);
      assert.strictEqual((await worklet(page)).name, '', 'no worklet node');
      const shown = await page.evaluate(() =>
        ['play', 'source'].map((id) => {
          const e = document.getElementById(id);
          return e ? getComputedStyle(e).display : 'none';
        }),
      );
      assert.deepStrictEqual(shown, ['none', 'none']);
    },
    true,
  );
});
