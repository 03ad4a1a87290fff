'use strict';
// Drives Debian's chromium through the pinned playwright-core against the flat preview folder,
// opened either as files or through a small static server on 127.0.0.1.
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const root = path.resolve(__dirname, '..', '..', '..');
const { chromium } = require(path.join(root, 'node_modules', 'playwright-core'));
const { installBridge } = require('./bridge-stand-in');

// The folder the build assembles: VT_FACE_PREVIEW_DIR, else build/preview of the checkout.
function previewDir() {
  const dir = path.resolve(process.env.VT_FACE_PREVIEW_DIR || path.join(root, 'build', 'preview'));
  if (!fs.existsSync(path.join(dir, 'index.html'))) {
    throw new Error(`no index.html in the preview folder ${dir} (build the target vt_preview_site)`);
  }
  return dir;
}

function chromiumPath() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir || '.', name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) {
        // Not here; keep looking.
      }
    }
  }
  throw new Error('chromium is not on PATH (scripts/bootstrap.sh installs it)');
}

async function launch() {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), args, headless: true });
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.wav': 'audio/wav',
};

// Serves the flat folder (no sub-folders, no listings) on a random free port of 127.0.0.1.
function serve(dir) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(dir, path.basename(name));
    if (name.includes('/') || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

// One browser and one server for a test file; `open` gives a fresh context (own storage) per page.
async function session() {
  const dir = previewDir();
  const browser = await launch();
  const server = await serve(dir);
  const fileUrl = pathToFileURL(path.join(dir, 'index.html')).href;

  // options: via "file" | "http"; hosted (install the bridge stand-in); width, height; ratio;
  // init: extra init scripts (functions or {fn, arg}); query: appended to the address;
  // routes: [pattern, handler] pairs for page.route, in place before the page is asked for;
  // waitUntil: the goto's, 'load' unless told.
  async function open(options = {}) {
    const o = {
      via: 'file',
      hosted: false,
      width: 1000,
      height: 700,
      ratio: 1,
      init: [],
      query: '',
      routes: [],
      waitUntil: 'load',
      ...options,
    };
    const context = await browser.newContext({ viewport: { width: o.width, height: o.height }, deviceScaleFactor: o.ratio });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    // Files the page asked for and did not get.
    const missing = [];
    page.on('requestfailed', (r) => missing.push(r.url()));
    page.on('response', (r) => {
      if (r.status() >= 400) missing.push(r.url());
    });
    if (o.hosted) await page.addInitScript(installBridge);
    for (const s of o.init) {
      if (typeof s === 'function') await page.addInitScript(s);
      else await page.addInitScript(s.fn, s.arg);
    }
    for (const [pattern, handler] of o.routes) await page.route(pattern, handler);
    const base = o.via === 'http' ? `${server.url}index.html` : fileUrl;
    await page.goto(base + o.query, { waitUntil: o.waitUntil });
    return { page, context, errors, missing, close: () => context.close() };
  }

  return {
    open,
    dir,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// The session of a test file, opened before its first test and closed after its last; call
// it once at the top of the file. `hosted` opens the face as the plug-in shows it, with the
// bridge stand-in at 900 x 560, once the face has said "ready" (options as for `open`).
function sharedSession() {
  const { before, after } = require('node:test');
  let current;
  before(async () => {
    current = await session();
  });
  after(async () => {
    await current?.close();
  });
  return {
    open: (options) => current.open(options),
    async hosted(options = {}) {
      const opened = await current.open({ hosted: true, width: 900, height: 560, ...options });
      await until(opened.page, () => window.__vtBridge.sent.some((m) => m.t === 'ready'));
      return opened;
    },
  };
}

// A state object as the plug-in's stream sends it, members in the stream's order.
function state(o = {}) {
  const d = {
    p: { threshold: -26, range: 40, release: 180, bypass: false, ...(o.p || {}) },
    x: o.x || {},
    peak: 0,
    rms: 0,
    clip: o.clip ?? 1,
    bpm: 120,
    playing: false,
    ppq: 0,
    hasPos: false,
  };
  if (typeof o.ui === 'string') d.ui = o.ui;
  d.sr = o.sr ?? 48000;
  d.standalone = !!o.standalone;
  return d;
}

// The engine's report while loud sound runs through an open gate.
const LOUD = {
  type: 'meter',
  inPk: 0.9,
  outPk: 0.9,
  latency: 96,
  load: 0.01,
  overruns: 0,
  sr: 48000,
  live: true,
  span: 1600,
  red: 0,
  redMin: 0,
  key: 0.9,
  open: 1,
  flips: 1,
  ext: 0,
};
// ...and while nothing plays.
const SILENT = { type: 'meter', inPk: 0, outPk: 0, latency: 96, load: 0, overruns: 0, sr: 48000, live: false, span: 0 };

// Messages the face sent on "vt" so far (the stand-in keeps every one).
function sent(page, type) {
  return page.evaluate((t) => window.__vtBridge.sent.filter((m) => !t || m.t === t), type || null);
}

function deliver(page, d) {
  return page.evaluate((s) => window.__vtBridge.deliver(s), d);
}

// Repeats a state object every 33 ms, as the plug-in's stream does, until `stopStream`.
function stream(page, d) {
  return page.evaluate((s) => window.__vtBridge.stream(s), d);
}

function stopStream(page) {
  return page.evaluate(() => window.__vtBridge.stopStream());
}

// The fonts chromium really drew the text of the first element matching selector with:
// [{family, name (its PostScript name), custom (a downloaded face, not the system's), glyphs}].
async function fontsDrawn(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    await cdp.send('CSS.enable');
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    if (!nodeId) throw new Error(`no element ${selector}`);
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    return fonts.map((f) => ({ family: f.familyName, name: f.postScriptName, custom: f.isCustomFont, glyphs: f.glyphCount }));
  } finally {
    await cdp.detach();
  }
}

// Polls fn in the page (once a frame) until it answers truthy, and gives that answer; throws on timeout.
async function until(page, fn, arg, timeoutMs = 5000) {
  const handle = await page.waitForFunction(fn, arg, { timeout: timeoutMs, polling: 'raf' });
  return handle.jsonValue();
}

module.exports = {
  session,
  sharedSession,
  state,
  LOUD,
  SILENT,
  sent,
  deliver,
  stream,
  stopStream,
  until,
  fontsDrawn,
  previewDir,
  launch,
  serve,
};
