'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadFace } = require('./support/load-face.js');

test('scale arithmetic: 16 px margin, fit clamped to 0.5 … 2, "1" never above 100 %', () => {
  const { VTWindow } = loadFace(['vt-window.js']);
  const cases = [
    // mode, window, expected scale
    ['1', [600, 400], 600 / 916],
    ['fit', [600, 400], 600 / 916],
    ['fit', [3000, 2000], 2],
    ['1', [3000, 2000], 1],
    ['fit', [1832, 1152], 2],
    ['fit', [1374, 864], 1.5],
    ['1', [200, 100], 0.5],
    ['fit', [200, 100], 0.5],
    ['fit', [0, 0], 0.5],
    ['1.25', [600, 400], 1.25],
    ['0.75', [3000, 2000], 0.75],
    ['2', [3000, 2000], 1],
  ];
  for (const [mode, [iw, ih], want] of cases) {
    assert.ok(Math.abs(VTWindow.scaleFor(mode, iw, ih, 900, 560) - want) < 1e-12, `${mode} at ${iw} x ${ih}`);
  }
  assert.ok(Math.abs(VTWindow.scaleFor('1', 600, 400, 900, 560) - 0.655) < 0.001);
  assert.deepStrictEqual(
    Array.from(VTWindow.SIZES, (s) => s.value),
    ['0.75', '0.9', '1', '1.1', '1.25', '1.5', 'fit'],
  );
});

// A browser page with a size menu, storage and timers under the test's control.
function page({ width = 1200, height = 800, storage } = {}) {
  const events = [];
  const listeners = {};
  const timers = new Map();
  let nextTimer = 1;
  const classes = () => {
    const s = new Set();
    return { add: (c) => s.add(c), contains: (c) => s.has(c) };
  };
  const el = () => ({
    classList: classes(),
    style: {
      setProperty(n, v) {
        this[n] = v;
      },
    },
    children: [],
    listeners: {},
    appendChild(c) {
      this.children.push(c);
    },
    addEventListener(t, fn) {
      this.listeners[t] = fn;
    },
    get textContent() {
      return this.text;
    },
    set textContent(t) {
      this.text = t;
      this.children = [];
    },
  });
  const menu = el();
  menu.children.push('stale option');
  const document = {
    head: el(),
    body: el(),
    getElementById: (id) => (id === 'winSize' ? menu : null),
    createElement: () => el(),
  };
  const window = {
    innerWidth: width,
    innerHeight: height,
    addEventListener: (t, fn) => (listeners[t] = listeners[t] || []).push(fn),
    dispatchEvent: (e) => {
      events.push(e.type);
      (listeners[e.type] || []).forEach((fn) => fn(e));
    },
  };
  Object.defineProperty(window, 'localStorage', {
    get() {
      if (storage === 'blocked') throw new Error('SecurityError');
      return storage;
    },
  });
  const ctx = loadFace(['vt-window.js'], {
    window,
    document,
    Event,
    setTimeout: (fn, ms) => {
      timers.set(nextTimer, { fn, ms });
      return nextTimer++;
    },
    clearTimeout: (id) => timers.delete(id),
  });
  const app = el();
  return {
    VTWindow: ctx.VTWindow,
    window,
    document,
    menu,
    app,
    events,
    timers,
    runTimers: () => {
      const all = [...timers.values()];
      timers.clear();
      all.forEach((t) => t.fn());
    },
    resize: (w, h) => {
      window.innerWidth = w;
      window.innerHeight = h;
      window.dispatchEvent({ type: 'resize' });
    },
    choose: (value) => {
      menu.value = value;
      menu.listeners.change();
    },
  };
}

function memoryStorage(items = {}) {
  return {
    items,
    getItem: (k) => (k in items ? items[k] : null),
    setItem: (k, v) => {
      items[k] = String(v);
    },
  };
}

test('init fixes the face, fills the menu and opens at the stored choice', () => {
  const p = page({ storage: memoryStorage({ 'vtwin2.vt-gate-lite': '1.25' }) });
  p.VTWindow.init(p.app, 900, 560, 'vt-gate-lite');
  assert.ok(p.document.body.classList.contains('win') && p.app.classList.contains('win'));
  assert.strictEqual(p.app.style['--w'], '900px');
  assert.strictEqual(p.app.style['--h'], '560px');
  assert.strictEqual(p.document.head.children[0].id, 'vtWinCss');
  assert.deepStrictEqual(
    p.menu.children.map((o) => [o.value, o.textContent]),
    [
      ['0.75', '75 %'],
      ['0.9', '90 %'],
      ['1', '100 %'],
      ['1.1', '110 %'],
      ['1.25', '125 %'],
      ['1.5', '150 %'],
      ['fit', 'Fit'],
    ],
  );
  assert.ok(p.menu.classList.contains('vtWinSize'));
  assert.strictEqual(p.menu.title, 'Window size — designed at 900 × 560');
  assert.strictEqual(p.menu.value, '1.25');
  assert.strictEqual(p.app.style.zoom, '1.25');
  assert.deepStrictEqual(p.events, ['vtwindow', 'resize']);
});

test('unusable stored choices and broken storage open at "1"', () => {
  const cases = [
    ['stored "2"', memoryStorage({ 'vtwin2.k': '2' })],
    ['stored "<b>"', memoryStorage({ 'vtwin2.k': '<b>' })],
    [
      'getItem throws',
      {
        getItem() {
          throw new Error('denied');
        },
        setItem() {
          throw new Error('denied');
        },
      },
    ],
    ['storage blocked', 'blocked'],
    ['no storage', undefined],
  ];
  for (const [name, storage] of cases) {
    const p = page({ width: 600, height: 400, storage });
    p.VTWindow.init(p.app, 900, 560, 'k');
    assert.strictEqual(p.menu.value, '1', name);
    assert.ok(Math.abs(Number(p.app.style.zoom) - 600 / 916) < 1e-12, name);
    p.choose('1.5');
    assert.strictEqual(p.app.style.zoom, '1.5', `${name}: a choice still applies`);
  }
});

test('a menu choice is stored under the face key and announced with vtwindow, then resize', () => {
  const storage = memoryStorage();
  const p = page({ storage });
  p.VTWindow.init(p.app, 900, 560, 'vt-gate-lite');
  p.events.length = 0;
  p.choose('fit');
  assert.deepStrictEqual(storage.items, { 'vtwin2.vt-gate-lite': 'fit' });
  assert.deepStrictEqual(p.events, ['vtwindow', 'resize']);
  assert.strictEqual(p.timers.size, 0, 'its own resize event does not schedule a refit');
});

test('window resizes refit after 80 quiet ms, only at "fit" and "1"', () => {
  for (const [mode, refits] of [
    ['fit', true],
    ['1', true],
    ['1.25', false],
    ['0.75', false],
  ]) {
    const p = page({ storage: memoryStorage({ 'vtwin2.k': mode }) });
    p.VTWindow.init(p.app, 900, 560, 'k');
    const before = p.app.style.zoom;
    p.resize(700, 500);
    p.resize(458, 288);
    assert.strictEqual(p.timers.size, refits ? 1 : 0, `${mode}: one pending refit, restarted by each event`);
    if (refits) assert.strictEqual([...p.timers.values()][0].ms, 80);
    assert.strictEqual(p.app.style.zoom, before, `${mode}: nothing before the wait`);
    p.runTimers();
    assert.strictEqual(p.app.style.zoom, refits ? '0.5' : before, mode);
  }
});
