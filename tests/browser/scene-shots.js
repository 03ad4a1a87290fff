'use strict';
// Pictures of the face inside a stand-in plug-in window on a clock of the test's own, so the
// same code draws the same pixels every run: for comparing the face before and after a change
// point by point (not a test):
//   node tests/browser/scene-shots.js <folder>
//   compare -metric AE <before>/rest-100-f300.png <after>/rest-100-f300.png null:
// Cases: at rest (sound running, input silent, gate shut), playing (loud, gate open, fog out)
// and bypassed while playing; each at 100 % and 150 %, 4.5 s of the page's time after the
// first state object.
const fs = require('node:fs');
const path = require('node:path');
const { session, state, LOUD } = require('./support/harness');
const { installVirtualClock } = require('./support/virtual-clock');

const out = path.resolve(process.argv[2] || 'out/scene-shots');
const RESTING = { ...LOUD, inPk: 0, outPk: 0, key: 0, red: 40, redMin: 40, open: 0, flips: 0 };
const CASES = {
  rest: state({ x: RESTING }),
  playing: state({ x: LOUD }),
  bypassed: state({ x: LOUD, p: { bypass: true } }),
};

(async () => {
  fs.mkdirSync(out, { recursive: true });
  const s = await session();
  try {
    for (const [scale, width, height] of [
      [100, 900, 560],
      [150, 1350, 840],
    ]) {
      for (const [name, d] of Object.entries(CASES)) {
        const { page, close, errors } = await s.open({ hosted: true, width, height, init: [installVirtualClock] });
        await page.evaluate(() => document.fonts.ready);
        // The chassis face is a picture made once, a moment after the page starts.
        // (Asked from here: the page's own timers and frames wait for the test's clock.)
        for (let i = 0; i < 300 && !(await page.evaluate(() => document.getElementById('app').style.background.includes('url('))); i++) {
          await new Promise((r) => setTimeout(r, 100));
        }
        await page.evaluate((st) => window.__vtClock.advance(4500, st), d);
        // Then a picture after each scene frame of the next 20 display refreshes, named by
        // the refresh: at rest the scene is drawn on some refreshes only, and pictures of the
        // same refresh compare point by point.
        const cdp = await page.context().newCDPSession(page);
        for (let i = 0; i < 20; i++) {
          const [drawn, tick] = await page.evaluate((st) => {
            const from = VTGateLite.view().frames;
            window.__vtClock.advance(1000 / 60, st);
            return [VTGateLite.view().frames > from, Math.round(performance.now() / (1000 / 60))];
          }, d);
          if (!drawn) continue;
          // Straight from the browser: playwright's own screenshot waits on the page's timers.
          const { data } = await cdp.send('Page.captureScreenshot', { format: 'png' });
          const file = path.join(out, `${name}-${scale}-f${tick}.png`);
          fs.writeFileSync(file, Buffer.from(data, 'base64'));
          console.log(file);
        }
        await cdp.detach();
        if (errors.length) throw errors[0];
        await close();
      }
    }
  } finally {
    await s.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
