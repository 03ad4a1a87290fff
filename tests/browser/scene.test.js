'use strict';
// The mist gate, driven by state objects as the plug-in sends them, read through the face's
// read-only view hook (and, once, from the canvas' pixels).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sharedSession, state, LOUD, SILENT, deliver, stream, stopStream, until } = require('./support/harness');
const { recordTexts } = require('./support/page-spies');

const s = sharedSession();
const hosted = (options = {}) => s.hosted({ init: [recordTexts], ...options });

const view = (page) => page.evaluate(() => VTGateLite.view());
const frames = (page, n) =>
  page.evaluate(
    (count) =>
      new Promise((done) => {
        (function next(left) {
          if (left <= 0) done();
          else requestAnimationFrame(() => next(left - 1));
        })(count);
      }),
    n,
  );

// Texts engraved in the next whole scene frame (at rest the scene is drawn less often than
// the display refreshes).
const engraved = (page) =>
  page.evaluate(
    () =>
      new Promise((done) => {
        window.__vtTexts.clear();
        const from = VTGateLite.view().frames;
        (function next() {
          if (VTGateLite.view().frames >= from + 2) done([...window.__vtTexts.keys()]);
          else requestAnimationFrame(next);
        })();
      }),
  );

// Waits until the portcullis stands still (two views 100 ms and some frames apart agree).
async function settled(page) {
  let last = await view(page);
  for (let i = 0; i < 80; i++) {
    await page.waitForTimeout(100);
    const next = await view(page);
    if (next.frames > last.frames + 2 && Math.abs(next.lift - last.lift) < 1e-4) return next;
    if (next.frames > last.frames + 2) last = next;
  }
  return last;
}

test("the threshold notch sits at the groove's top for 0 dB and at its bottom for -80 dB", async () => {
  const { page, close } = await hosted({ via: 'file' });
  try {
    const cases = [
      [0, () => 52],
      [-80, (layout) => layout.GY - 26],
      [-40, (layout) => (52 + layout.GY - 26) / 2],
    ];
    for (const [threshold, grooveY] of cases) {
      await deliver(page, state({ p: { threshold }, x: SILENT }));
      await frames(page, 2);
      const v = await view(page);
      assert.equal(v.notchY, Math.round(grooveY(v.layout)) + 0.5, `threshold ${threshold}`);
    }
  } finally {
    await close();
  }
});

test('without sound the gate rests where the range leaves it; bypassed it rises fully', async () => {
  const { page, close } = await hosted({ via: 'http' });
  try {
    await stream(page, state({ p: { range: 40 }, x: SILENT }));
    const shut = await settled(page);
    assert.ok(Math.abs(shut.lift - 0.6 * 0.5 ** 2.5) < 0.002, `lift ${shut.lift}`);
    const texts = await engraved(page);
    for (const t of ['THE GATE', 'Shut', 'no sound']) assert.ok(texts.includes(t), `"${t}" in ${JSON.stringify(texts)}`);

    await stream(page, state({ p: { range: 40, bypass: true }, x: SILENT }));
    const bypassed = await settled(page);
    assert.ok(bypassed.lift > 0.999, `lift ${bypassed.lift}`);
    const later = await engraved(page);
    for (const t of ['THE GATE · BYPASSED', 'Open']) assert.ok(later.includes(t), `"${t}" in ${JSON.stringify(later)}`);
    await stopStream(page);
  } finally {
    await close();
  }
});

test('loud sound pours fog out, never more than 90 puffs', async () => {
  const { page, close } = await hosted({ via: 'http' });
  try {
    await stream(page, state({ x: LOUD }));
    // Up to 40 puffs a second: full after 2.25 s of the page's clock; watched a second longer.
    const most = await page.evaluate(
      () =>
        new Promise((done) => {
          let max = 0;
          let full = null;
          const start = performance.now();
          (function frame() {
            const now = performance.now();
            max = Math.max(max, VTGateLite.view().puffs);
            if (full === null && max >= 88) full = now;
            if ((full !== null && now - full > 1000) || now - start > 15000) done(max);
            else requestAnimationFrame(frame);
          })();
        }),
    );
    assert.ok(most <= 90, `${most} puffs`);
    assert.ok(most >= 85, `the fog reached only ${most} puffs`);
    const v = await view(page);
    assert.ok(v.lift > 0.99 && v.active, JSON.stringify(v));

    // The plate shows the same reports: 15 dB taken away (the mean of red and redMin).
    await stream(page, state({ x: { ...LOUD, red: 20, redMin: 10 } }));
    await page.waitForTimeout(300);
    const plate = await page.evaluate(() => ({
      numbers: ['nIn', 'nGr', 'nOut'].map((id) => document.getElementById(id).textContent),
      bars: ['mIn', 'mGr', 'mOut'].map((id) => parseFloat(document.querySelector(`#${id} i`).style.height)),
    }));
    await stopStream(page);
    // The reduction holds between reports; the levels sag a little between them (8 dB/s).
    assert.equal(plate.numbers[1], '\u221215.0');
    assert.ok(Math.abs(plate.bars[1] - (15 / 80) * 92) <= 0.051, `Shut bar ${plate.bars[1]} px`);
    const inDb = 20 * Math.log10(0.9);
    for (const i of [0, 2]) {
      const shown = Number(plate.numbers[i].replace('\u2212', '-'));
      assert.ok(shown <= inDb + 0.05 && shown >= inDb - 0.4, `level ${plate.numbers[i]}`);
      const h = ((shown + 60) / 60) * 92;
      assert.ok(Math.abs(plate.bars[i] - h) <= 0.2, `bar ${i}: ${plate.bars[i]} px for ${plate.numbers[i]} dB`);
    }
  } finally {
    await close();
  }
});

test('a scene with no size is neither laid out nor drawn, and is laid out once it has one', async () => {
  const hide = () => {
    // In place before the page's first script runs.
    new MutationObserver((records, observer) => {
      if (!document.head) return;
      const style = document.createElement('style');
      style.id = 'vtNoScene';
      style.textContent = '.liteScene{display:none!important}';
      document.head.appendChild(style);
      observer.disconnect();
    }).observe(document, { childList: true, subtree: true });
  };
  const { page, close } = await hosted({ via: 'file', init: [recordTexts, hide] });
  try {
    await deliver(page, state({ x: SILENT }));
    await frames(page, 6);
    const hidden = await view(page);
    assert.equal(hidden.laidOut, false);
    assert.equal(hidden.frames, 0);
    assert.equal(await page.evaluate(() => window.__vtTexts.size), 0, 'nothing engraved');

    await page.evaluate(() => document.getElementById('vtNoScene').remove());
    const shown = await until(page, () => VTGateLite.view().frames > 0 && VTGateLite.view());
    assert.equal(shown.laidOut, true);
    assert.deepEqual([shown.layout.W, shown.layout.H], [860, 302]);
  } finally {
    await close();
  }
});

test('the canvas is really drawn: stone wall, lit courtyard, warm torch light', async () => {
  const { page, close } = await hosted({ via: 'http', ratio: 2 });
  try {
    await stream(page, state({ x: LOUD }));
    await page.waitForTimeout(300);
    const px = await page.evaluate(() => {
      const c = document.getElementById('scene');
      const g = c.getContext('2d');
      const v = VTGateLite.view();
      const r = c.width / v.layout.W;
      const at = (x, y) => [...g.getImageData(Math.round(x * r), Math.round(y * r), 1, 1).data];
      return {
        size: [c.width, c.height],
        wall: at(20, 150),
        yard: at(v.layout.CX, v.layout.GY - 40),
        torch: at(v.layout.CX - (104 + 22 + 54), 104 + 30),
      };
    });
    await stopStream(page);
    assert.deepEqual(px.size, [1720, 604]);
    for (const [where, [r, g, b, a]] of Object.entries({ wall: px.wall, yard: px.yard, torch: px.torch })) {
      assert.equal(a, 255, `${where} is opaque`);
      assert.ok(r + g + b > 30, `${where} is not black: ${[r, g, b]}`);
    }
    assert.ok(px.yard[1] > px.yard[0], `the courtyard is green-grey: ${px.yard}`);
    assert.ok(px.torch[0] > px.torch[2] + 10, `the torch lights the wall warm: ${px.torch}`);
  } finally {
    await close();
  }
});

test("the plate's drop shadow moves into the chassis picture, and the plate keeps only sharp rims", async () => {
  const { page, close } = await hosted({ via: 'http' });
  try {
    await until(page, () => document.getElementById('app').classList.contains('plateShadowDrawn'), null, 5000);
    const seen = await page.evaluate(async () => {
      const app = document.getElementById('app');
      const plate = app.querySelector('.litePlate');
      const url = /url\("?([^")]+)"?\)/.exec(app.style.background)[1];
      const img = new Image();
      img.src = url;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const a = app.getBoundingClientRect();
      const r = plate.getBoundingClientRect();
      const x = Math.round(r.left - a.left + r.width / 2);
      const y = Math.round(r.bottom - a.top);
      const level = (yy) => [...g.getImageData(x, yy, 1, 1).data].slice(0, 3).reduce((s, v) => s + v, 0);
      return { shadow: getComputedStyle(plate).boxShadow, under: level(y + 3), clear: level(y + 24), inside: level(y - 20) };
    });
    assert.ok(
      seen.shadow.split(/,(?![^(]*\))/).every((part) => /\binset\b/.test(part)),
      `no drop shadow left on the plate: ${seen.shadow}`,
    );
    assert.ok(seen.under < seen.clear - 6, `the picture is shaded just under the plate: ${seen.under} vs ${seen.clear}`);
    assert.ok(Math.abs(seen.inside - seen.clear) < 8, `and not under the plate itself: ${seen.inside} vs ${seen.clear}`);
  } finally {
    await close();
  }
});
