'use strict';
// The face draws only while someone can see it, and at rest only as often as its torches
// need: a page on a clock of the test's own (support/virtual-clock.js), driven by state
// objects as the plug-in sends them.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sharedSession, state, LOUD, SILENT } = require('./support/harness');
const { recordTexts } = require('./support/page-spies');
const { installVirtualClock } = require('./support/virtual-clock');

const RESTING = { ...LOUD, inPk: 0, outPk: 0, key: 0, red: 40, redMin: 40, open: 0, flips: 0 };

const s = sharedSession();

// The page's visibility as a browser sets it for a tab in the background or a minimised window.
function setHidden(hidden) {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
  document.dispatchEvent(new Event('visibilitychange'));
}

async function open() {
  const opened = await s.open({ hosted: true, width: 900, height: 560, init: [installVirtualClock, recordTexts] });
  const { page } = opened;
  const run = (ms, d) => page.evaluate(([t, st]) => window.__vtClock.advance(t, st), [ms, d]);
  const frames = () => page.evaluate(() => VTGateLite.view().frames);
  const pending = () => page.evaluate(() => window.__vtClock.pending());
  return { ...opened, run, frames, pending };
}

// Scene frames drawn in `ms` of the page's time with `d` streaming.
async function rate(p, ms, d) {
  const from = await p.frames();
  await p.run(ms, d);
  return (await p.frames()) - from;
}

test('playing the scene is drawn 30 times a second, at rest about 12 and right away again when sound comes', async () => {
  const p = await open();
  try {
    await p.run(1000, state({ x: LOUD }));
    assert.ok(Math.abs((await rate(p, 2000, state({ x: LOUD }))) - 60) <= 2, 'playing');
    // The fog poured out fades within 5.5 s, the held peaks fall 8 dB a second: after that only
    // the torches and the courtyard's fog move.
    await p.run(10000, state({ x: RESTING }));
    const resting = await rate(p, 2000, state({ x: RESTING }));
    assert.ok(resting >= 20 && resting <= 26, `at rest ${resting} frames in 2 s`);
    // A loud report ends the rest within a frame of the display.
    await p.run(40, state({ x: LOUD }));
    const at = await p.frames();
    await p.run(50, state({ x: LOUD }));
    assert.ok((await p.frames()) - at >= 1, 'sound came and no frame followed within 50 ms');
  } finally {
    await p.close();
  }
});

// A loop that keeps a timer or an animation frame while no one sees the face fails here.
for (const [how, hide, show] of [
  ['the page is hidden', (p) => p.page.evaluate(setHidden, true), (p) => p.page.evaluate(setHidden, false)],
  [
    'the plug-in says its window is not shown',
    (p) => p.run(40, { ...state({ x: LOUD }), shown: false }),
    (p) => p.run(40, { ...state({ x: SILENT }), shown: true }),
  ],
]) {
  test(`while ${how} nothing is drawn and nothing waits to run; shown again the scene shows the present`, async () => {
    const p = await open();
    try {
      await p.run(2000, state({ x: LOUD }));
      assert.match(JSON.stringify(await p.page.evaluate(() => [...window.__vtTexts.keys()])), /"Open"/);
      await hide(p);
      await p.run(40);
      const stopped = await p.frames();
      assert.deepEqual(await p.pending(), { frames: 0, timers: 0 }, 'the loop keeps running while hidden');
      // The sound stops while no one looks: the plug-in streams nothing, or a hidden page
      // still takes in the objects.
      await p.run(3000, state({ x: SILENT }));
      assert.equal(await p.frames(), stopped, 'frames were drawn while hidden');
      assert.deepEqual(await p.pending(), { frames: 0, timers: 0 });

      await p.page.evaluate(() => window.__vtTexts.clear());
      await show(p);
      await p.run(100, state({ x: SILENT }));
      assert.ok((await p.frames()) > stopped, 'drawing did not resume');
      const texts = await p.page.evaluate(() => [...window.__vtTexts.keys()]);
      for (const t of ['Shut', 'no sound']) assert.ok(texts.includes(t), `"${t}" in ${JSON.stringify(texts)}`);
      const v = await p.page.evaluate(() => VTGateLite.view());
      assert.ok(Math.abs(v.lift - 0.6 * 0.5 ** 2.5) < 0.01, `the portcullis at ${v.lift}, not where a shut gate rests`);
    } finally {
      await p.close();
    }
  });
}
