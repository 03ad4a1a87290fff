'use strict';
// Screenshots of the face in chromium, to look at (not a test):
//   node tests/browser/screenshots.js [folder, default out/screenshots]
// face-100.png and face-150.png: the browser preview at 100 % and 150 %, at rest;
// face-hosted-open.png: inside a stand-in plug-in window with loud sound, gate open, fog out.
// Also prints which fonts the page really uses for its texts.
const fs = require('node:fs');
const path = require('node:path');
const { session, state, LOUD, stream, until } = require('./support/harness');

const out = path.resolve(process.argv[2] || 'out/screenshots');

// For each kind of text: the font it asks for, and whether that face is loaded and used.
function fontsInUse() {
  const probes = { title: '.liteName b', tagline: '.liteName span', label: '.liteKnob i', value: '.liteKnob b', seal: '.liteSeal' };
  const faces = [...document.fonts].map((f) => `${f.family} ${f.weight} ${f.status}`);
  const texts = {};
  for (const [what, sel] of Object.entries(probes)) {
    const e = document.querySelector(sel);
    if (!e) continue;
    const cs = getComputedStyle(e);
    const first = cs.fontFamily.split(',')[0].trim().replace(/"/g, '');
    texts[what] = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily} -> ${first} loaded: ${document.fonts.check(`${cs.fontWeight} ${cs.fontSize} "${first}"`)}`;
  }
  return { faces, texts };
}

(async () => {
  fs.mkdirSync(out, { recursive: true });
  const s = await session();
  try {
    for (const [name, zoom, width, height] of [['face-100', '1', 1000, 700], ['face-150', '1.5', 1450, 940]]) {
      const { page, close } = await s.open({ via: 'http', width, height });
      await page.selectOption('#winSize', zoom);
      await page.evaluate(() => document.fonts.ready);
      await page.waitForTimeout(500);
      await page.screenshot({ path: path.join(out, `${name}.png`) });
      if (name === 'face-100') console.log(JSON.stringify(await page.evaluate(fontsInUse), null, 2));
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
