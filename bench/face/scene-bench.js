'use strict';
// The gate scene's cost per animation frame in chromium (software rendering), at pixel ratio
// 1 and 2.5, with loud sound streaming in so the fog stands at its 90 puffs.
//   node bench/face/scene-bench.js [seconds per ratio, default 5]
// Reads the preview folder from VT_FACE_PREVIEW_DIR (default build/preview). Each frame is
// timed twice: the face's animation callback alone (the script that issues the drawing), and
// until the end of a one-pixel read of the scene, which makes the canvas rasterise what the
// frame drew; the second covers the frame's motion, meters, drawing and rasterising.
const os = require('node:os');
const { session, state, LOUD, stream, stopStream } = require('../../tests/browser/support/harness');

const seconds = Number(process.argv[2]) > 0 ? Number(process.argv[2]) : 5;

// Runs in the page before its scripts: times every animation callback, canvas flushed.
function timeFrames() {
  const times = { script: [], raster: [] };
  window.__vtFrameTimes = times;
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (fn) =>
    raf((t) => {
      const start = performance.now();
      fn(t);
      const issued = performance.now();
      const canvas = document.getElementById('scene');
      if (canvas && canvas.width) canvas.getContext('2d').getImageData(0, 0, 1, 1);
      if (!window.__vtTiming) return;
      times.script.push(issued - start);
      times.raster.push(performance.now() - start);
    });
}

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

async function measure(s, ratio) {
  const { page, close } = await s.open({ hosted: true, width: 900, height: 560, ratio, init: [timeFrames] });
  try {
    await page.waitForFunction(() => window.__vtBridge.sent.some((m) => m.t === 'ready'));
    await stream(page, state({ x: LOUD }));
    // The fog fills up at 40 puffs a second at most.
    await page.waitForFunction(() => VTGateLite.view().puffs >= 88, null, { timeout: 15000 });
    const puffs = [];
    await page.evaluate(() => {
      window.__vtTiming = true;
    });
    const until = Date.now() + seconds * 1000;
    while (Date.now() < until) {
      puffs.push(await page.evaluate(() => VTGateLite.view().puffs));
      await page.waitForTimeout(250);
    }
    const times = await page.evaluate(() => {
      window.__vtTiming = false;
      return window.__vtFrameTimes;
    });
    await stopStream(page);
    const layout = (await page.evaluate(() => VTGateLite.view())).layout;
    const figures = (list) => {
      const sorted = list.slice().sort((a, b) => a - b);
      return `median ${quantile(sorted, 0.5).toFixed(2)} ms, p95 ${quantile(sorted, 0.95).toFixed(2)} ms`;
    };
    return {
      ratio: layout.ratio,
      backing: await page.evaluate(() => [document.getElementById('scene').width, document.getElementById('scene').height]),
      frames: times.raster.length,
      script: figures(times.script),
      raster: figures(times.raster),
      puffs: [Math.min(...puffs), Math.max(...puffs)],
    };
  } finally {
    await close();
  }
}

(async () => {
  const s = await session();
  try {
    // Software rasterising shares the cores: a busy machine shows in the figures.
    console.log(`load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores`);
    for (const ratio of [1, 2.5]) {
      const r = await measure(s, ratio);
      console.log(
        `pixel ratio ${r.ratio} (canvas ${r.backing.join(' x ')}), ${r.puffs[0]}-${r.puffs[1]} puffs, ` +
          `${r.frames} frames: drawn and rasterised ${r.raster}; script alone ${r.script}`,
      );
    }
  } finally {
    await s.close();
  }
})().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
