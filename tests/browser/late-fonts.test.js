'use strict';
// Fonts that arrive late: whatever the scene drew on its canvas before the page's own fonts had
// loaded is drawn again in them. A session whose font files are held back until its first
// scene frames are drawn ends with the same canvas pixels as one that got them at once; both
// run on a clock of the test's own (support/virtual-clock.js), so the same steps draw the same.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sharedSession, state, LOUD } = require('./support/harness');
const { installVirtualClock } = require('./support/virtual-clock');

const s = sharedSession();
const PLAYING = state({ x: LOUD });

// Counts the font loads the page finished, listening before the page's own scripts do.
function countFontLoads() {
  window.__vtFontLoads = 0;
  document.fonts.addEventListener('loadingdone', () => window.__vtFontLoads++);
}

// Polls from here: the page's own timers and frames wait for the test's clock.
async function waitFor(what, check, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The scene canvas' pixels, RGBA.
async function scenePixels(page) {
  const { width, height, data } = await page.evaluate(() => {
    const c = document.getElementById('scene');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let bytes = '';
    for (let i = 0; i < d.length; i += 0x8000) bytes += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, data: btoa(bytes) };
  });
  return { width, height, data: Buffer.from(data, 'base64') };
}

// Pixels that differ, and the box around them.
function difference(a, b) {
  let n = 0;
  const box = [Infinity, Infinity, -Infinity, -Infinity];
  for (let i = 0; i < a.data.length; i += 4) {
    if (a.data.readUInt32LE(i) === b.data.readUInt32LE(i)) continue;
    const x = (i / 4) % a.width;
    const y = Math.floor(i / 4 / a.width);
    n++;
    box[0] = Math.min(box[0], x);
    box[1] = Math.min(box[1], y);
    box[2] = Math.max(box[2], x);
    box[3] = Math.max(box[3], y);
  }
  return { n, box };
}

// Half a second of scene frames, then (once the fonts have loaded) another second, playing;
// with `holdFonts` the font files are answered only after the first half second.
async function sceneAfterFonts(holdFonts) {
  const held = [];
  let released = !holdFonts;
  const routes = [['**/*.woff2', (route) => (released ? route.continue() : held.push(route))]];
  const { page, close, errors } = await s.open({
    via: 'http',
    hosted: true,
    width: 900,
    height: 560,
    init: [installVirtualClock, countFontLoads],
    routes,
    // The load event waits for the font files.
    waitUntil: 'domcontentloaded',
  });
  try {
    const advance = (ms) => page.evaluate(([t, d]) => window.__vtClock.advance(t, d), [ms, PLAYING]);
    if (holdFonts) await waitFor('the font requests', () => held.length > 0);
    await advance(500);
    const early = await page.evaluate(() => ({ frames: VTGateLite.view().frames, fonts: document.fonts.status }));
    assert.ok(early.frames > 0, 'the scene was drawn');
    if (holdFonts) {
      assert.equal(early.fonts, 'loading', 'the scene was drawn while the fonts were still loading');
      released = true;
      for (const route of held.splice(0)) await route.continue();
    }
    // The page's own listener runs in the same event as the counter, before the next question.
    await waitFor('the fonts', () => page.evaluate(() => window.__vtFontLoads > 0 && document.fonts.status === 'loaded'));
    await advance(1000);
    assert.deepEqual(errors, []);
    return await scenePixels(page);
  } finally {
    await close();
  }
}

test('texts drawn before the fonts loaded are drawn again in them once they have', async () => {
  const normal = await sceneAfterFonts(false);
  const late = await sceneAfterFonts(true);
  assert.deepEqual([late.width, late.height], [normal.width, normal.height]);
  const d = difference(late, normal);
  assert.equal(d.n, 0, `${d.n} pixels differ, within ${d.box}`);
});
