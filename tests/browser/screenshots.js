'use strict';
// Screenshots of the face in chromium, to look at (not a test):
//   node tests/browser/screenshots.js [folder, default out/screenshots]
// face-100.png and face-150.png: the browser preview at 100 % and 150 %, at rest;
// face-hosted-open.png: inside a stand-in plug-in window with loud sound, gate open, fog out.
// Also prints the fonts chromium really drew each kind of text with.
const fs = require('node:fs');
const path = require('node:path');
const { session, state, LOUD, stream, until, fontsDrawn } = require('./support/harness');

const out = path.resolve(process.argv[2] || 'out/screenshots');

// Each kind of text with the fonts chromium really drew it with.
const TEXTS = {
  title: '.liteName b',
  tagline: '.liteName span',
  maker: '.maker',
  seal: '.liteSeal',
  'knob label': '.liteKnob i',
  'knob value': '.liteKnob b',
  'meter number': '#nIn',
  foot: '#status',
  full: '.liteGet',
};

async function fontsInUse(page) {
  const lines = [];
  for (const [what, selector] of Object.entries(TEXTS)) {
    const drawn = await fontsDrawn(page, selector).catch((e) => [{ family: e.message }]);
    lines.push(`${what.padEnd(13)} ${drawn.map((f) => `${f.name || f.family}${f.custom ? '' : ' (system)'}`).join(', ')}`);
  }
  return lines.join('\n');
}

(async () => {
  fs.mkdirSync(out, { recursive: true });
  const s = await session();
  try {
    for (const [name, zoom, width, height] of [
      ['face-100', '1', 1000, 700],
      ['face-150', '1.5', 1450, 940],
    ]) {
      const { page, close } = await s.open({ via: 'http', width, height });
      await page.selectOption('#winSize', zoom);
      await page.evaluate(() => document.fonts.ready);
      await page.waitForTimeout(500);
      await page.screenshot({ path: path.join(out, `${name}.png`) });
      if (name === 'face-100') console.log(await fontsInUse(page));
      await close();
    }
    const { page, close } = await s.open({ hosted: true, via: 'http', width: 900, height: 560 });
    await until(page, () => window.__vtBridge.sent.some((m) => m.t === 'ready'));
    await stream(page, state({ x: { ...LOUD, red: 0.02, redMin: 0 } }));
    await page.waitForTimeout(2500);
    await page.screenshot({ path: path.join(out, 'face-hosted-open.png') });
    await close();
    console.log(`screenshots in ${out}`);
  } finally {
    await s.close();
  }
})().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
