'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadFace } = require('./support/load-face.js');

// Small stand-ins for the DOM pieces the host script touches.
function classList() {
  const set = new Set();
  return { add: (c) => set.add(c), remove: (c) => set.delete(c), contains: (c) => set.has(c) };
}
function styleDecl() {
  return {
    removeProperty(n) {
      delete this[n];
    },
    setProperty(n, v) {
      this[n] = v;
    },
  };
}
function text(data) {
  return { nodeType: 3, data };
}
function element(children = []) {
  const e = { nodeType: 1, style: styleDecl(), classList: classList(), attrs: {}, firstChild: null };
  e.setAttribute = (k, v) => {
    e.attrs[k] = v;
  };
  e.appendChild = (n) => {
    if (!e.firstChild) e.firstChild = n;
    else {
      let c = e.firstChild;
      while (c.nextSibling) c = c.nextSibling;
      c.nextSibling = n;
    }
    n.nextSibling = null;
  };
  children.forEach(e.appendChild);
  return e;
}

// A hosted page: a bridge that records what the face emits and lets a test deliver state objects.
function hosted({ width = 1350, height = 840, menu = null, body = element(), clock = { t: 0 } } = {}) {
  const sent = [];
  const listeners = {};
  const observers = [];
  let deliver = null;
  const window = {
    innerWidth: width,
    innerHeight: height,
    __JUCE__: {
      backend: {
        emitEvent: (name, m) => sent.push({ name, ...JSON.parse(JSON.stringify(m)) }),
        addEventListener: (name, fn) => {
          if (name === 'vtState') deliver = fn;
        },
      },
    },
    addEventListener: (type, fn) => (listeners[type] = listeners[type] || []).push(fn),
    dispatch: (type) => (listeners[type] || []).forEach((fn) => fn({ type })),
    getComputedStyle: () => ({ zoom: '1', color: 'red', getPropertyValue: (n) => (n === 'zoom' ? '1' : 'red') }),
  };
  const docListeners = {};
  const document = {
    listeners: docListeners,
    addEventListener: (type, fn) => (docListeners[type] = docListeners[type] || []).push(fn),
    head: element(),
    body,
    documentElement: element(),
    createElement: () => element(),
    getElementById: (id) => (id === 'winSize' ? menu : null),
    querySelectorAll: (sel) => {
      if (sel === '!') throw new Error('bad selector');
      return [];
    },
  };
  class MutationObserver {
    constructor(fn) {
      this.fn = fn;
      observers.push(this);
    }
    observe(target, opts) {
      this.target = target;
      this.opts = opts;
    }
  }
  const ctx = loadFace(['vt-host.js'], {
    window,
    document,
    MutationObserver,
    performance: { now: () => clock.t },
  });
  const app = element();
  return {
    VTHost: ctx.VTHost,
    window,
    document,
    app,
    sent,
    observers,
    clock,
    state: (d) => deliver(d),
    kinds: () => sent.map((m) => m.t),
  };
}

test('relabelling turns plug-in format names into "Standalone"', () => {
  const { VTHost } = loadFace(['vt-host.js']);
  const cases = [
    ['VST3 · Audio Unit · 48.0 kHz', 'Standalone · 48.0 kHz'],
    ['VST3 · AU', 'Standalone'],
    ['Audio Unit · VST3', 'Standalone'],
    ['VST3', 'Standalone'],
    ['VST3·AU and VST3', 'Standalone and Standalone'],
    ['AU · VST3', 'AU · Standalone'],
    ['Audio Unit', 'Audio Unit'],
    ['48.0 kHz', '48.0 kHz'],
  ];
  for (const [from, to] of cases) assert.strictEqual(VTHost.relabelText(from), to, from);
  // The pattern is global: a second use is not thrown off by the first one's position.
  assert.strictEqual(VTHost.relabelText('x VST3'), 'x Standalone');
});

test('outside the plug-in nothing is attached and nothing is sent', () => {
  const { VTHost } = loadFace(['vt-host.js'], { window: {} });
  assert.strictEqual(VTHost.active, false);
  VTHost.attach({ app: element(), width: 900, height: 560 });
  VTHost.grab('threshold', true);
  VTHost.msg({ a: 1 });
  assert.strictEqual(VTHost.started, false);
});

test('attach sends "ready" last; set and saveUi wait for the first state object, grab does not', () => {
  const h = hosted();
  h.VTHost.attach({ app: h.app, width: 900, height: 560 });
  assert.deepStrictEqual(h.kinds(), ['ready']);
  assert.ok(h.document.body.classList.contains('hosted'));
  assert.strictEqual(h.app.attrs['data-vthost'], '');

  h.VTHost.set('threshold', -30);
  h.VTHost.saveUi('early');
  h.VTHost.grab('threshold', 1);
  assert.deepStrictEqual(h.sent.slice(1), [{ name: 'vt', t: 'grab', id: 'threshold', v: true }]);

  h.state({ p: {} });
  assert.strictEqual(h.VTHost.started, true);
  h.VTHost.set('threshold', -31);
  h.VTHost.saveUi('x'.repeat(9000));
  const [set, ui] = h.sent.slice(2);
  assert.deepStrictEqual(set, { name: 'vt', t: 'set', id: 'threshold', v: -31 });
  assert.strictEqual(ui.v.length, 8000);
});

test('saveUi never cuts a surrogate pair in half', () => {
  const h = hosted();
  h.VTHost.attach({ app: h.app, width: 900, height: 560 });
  h.state({});
  h.VTHost.saveUi('a'.repeat(7999) + '\u{1F600}tail');
  assert.strictEqual(h.sent.at(-1).v, 'a'.repeat(7999));
});

test('msg copies typed arrays and data views as plain arrays', () => {
  const h = hosted();
  const f = new Float32Array([0.5, 1.5, -2]);
  const v = { f, d: new DataView(new Uint8Array([7, 8]).buffer), n: 3, s: 'x', o: { k: 1 } };
  h.VTHost.msg(v);
  assert.deepStrictEqual(h.sent.at(-1), { name: 'vt', t: 'msg', v: { f: [0.5, 1.5, -2], d: [7, 8], n: 3, s: 'x', o: { k: 1 } } });
  assert.strictEqual(v.f, f, "the face's own object is left alone");
});

test('fresh is false for 250 ms after the face set a value', () => {
  const h = hosted();
  h.VTHost.attach({ app: h.app, width: 900, height: 560 });
  h.state({});
  assert.strictEqual(h.VTHost.fresh('threshold'), true, 'never set');
  h.clock.t = 1000;
  h.VTHost.set('threshold', -20);
  for (const [t, want] of [
    [1000, false],
    [1249, false],
    [1250, false],
    [1251, true],
  ]) {
    h.clock.t = t;
    assert.strictEqual(h.VTHost.fresh('threshold'), want, `at ${t} ms`);
  }
  assert.strictEqual(h.VTHost.fresh('range'), true, 'other ids are not affected');
});

test('fit: clip limits the visible part, the scale is a transform that reads back as zoom', () => {
  const h = hosted();
  h.app.style.zoom = '0.8';
  h.VTHost.attach({ app: h.app, width: 900, height: 560 });
  const scale = () => h.app.style.transform;
  assert.strictEqual(scale(), 'scale(1.5)', '1350 x 840 fits a 900 x 560 face at 1.5');
  assert.strictEqual(h.app.style.transformOrigin, '0 0');
  assert.strictEqual(h.app.style.zoom, '1.5');
  h.app.style.zoom = '3';
  assert.strictEqual(h.app.style.zoom, '1.5', 'the face cannot zoom itself while hosted');
  const cs = h.window.getComputedStyle(h.app);
  assert.strictEqual(cs.zoom, '1.5');
  assert.strictEqual(cs.getPropertyValue('zoom'), '1.5');
  assert.strictEqual(cs.color, 'red', 'other properties pass through');
  assert.strictEqual(h.window.getComputedStyle(element()).zoom, '1', 'other elements are untouched');

  const cases = [
    // clip delivered, scale and body size expected afterwards
    [0.2, 'scale(1.5)', '1350px'],
    [1.003, 'scale(1.5)', '1350px'],
    [0.997, 'scale(1.5)', '1350px'],
    ['0.5', 'scale(1.5)', '1350px'],
    [0.5, 'scale(0.75)', '675px'],
    [0.503, 'scale(0.75)', '675px'],
    [1, 'scale(1.5)', '1350px'],
  ];
  for (const [clip, want, bodyW] of cases) {
    h.state({ clip });
    assert.strictEqual(scale(), want, `clip ${clip}`);
    assert.strictEqual(h.document.body.style.width, bodyW, `clip ${clip}`);
  }
  h.window.innerWidth = 450;
  h.window.dispatch('resize');
  assert.strictEqual(scale(), 'scale(0.5)', 'a window resize refits');
});

test('the size menu asks for a window size only when its scale really changes', () => {
  const menu = { value: '' };
  const h = hosted({ menu });
  h.VTHost.attach({ app: h.app, width: 900, height: 560 });
  const zooms = () => h.sent.filter((m) => m.t === 'zoom').map((m) => m.v);
  for (const [value, want] of [
    ['1', []],
    ['fit', []],
    ['1.25', [1.25]],
    ['1.25', [1.25]],
    ['fit', [1.25, 1]],
    ['0.75', [1.25, 1, 0.75]],
  ]) {
    menu.value = value;
    h.window.dispatch('vtwindow');
    assert.deepStrictEqual(zooms(), want, `menu at ${value}`);
  }
  for (const [value, want] of [
    ['fit', 1],
    ['1.5', 1.5],
    ['', 1],
    ['abc', 1],
    [undefined, 1],
  ]) {
    assert.strictEqual(h.VTHost.zoomOf(value), want, String(value));
  }
});

test('no browser menu opens anywhere in the hosted face', () => {
  const h = hosted();
  h.VTHost.attach({ app: h.app, width: 900, height: 560 });
  let prevented = 0;
  (h.document.listeners.contextmenu || []).forEach((fn) => fn({ preventDefault: () => prevented++ }));
  assert.strictEqual(prevented, 1);
});

test('the size menu offers only the sizes that fit the screen, and "Fit" always', () => {
  const options = ['0.75', '0.9', '1', '1.1', '1.25', '1.5', 'fit'].map((value) => ({ value, hidden: false, disabled: false }));
  const h = hosted({ menu: { value: '1', options } });
  h.VTHost.attach({ app: h.app, width: 900, height: 560 });
  const offered = () => options.filter((o) => !o.hidden && !o.disabled).map((o) => o.value);
  const cases = [
    // fit in the state object, sizes offered afterwards
    [1.228, ['0.75', '0.9', '1', '1.1', 'fit']], // 1280 x 800: 125 % does not fit
    [1.25, ['0.75', '0.9', '1', '1.1', '1.25', 'fit']],
    ['2', ['0.75', '0.9', '1', '1.1', '1.25', 'fit']], // not a number: ignored
    [-1, ['0.75', '0.9', '1', '1.1', '1.25', 'fit']],
    [1.6, ['0.75', '0.9', '1', '1.1', '1.25', '1.5', 'fit']],
    [0.8, ['0.75', 'fit']],
  ];
  for (const [fit, want] of cases) {
    h.state({ fit });
    assert.deepStrictEqual(offered(), want, `fit ${fit}`);
  }
});

test("the pixel ratio is the web view's screen pixels per CSS pixel, where the plug-in says", () => {
  const h = hosted({ width: 450, height: 280 });
  h.window.devicePixelRatio = 1;
  h.VTHost.attach({ app: h.app, width: 900, height: 560 });
  assert.strictEqual(h.VTHost.pixelRatio(), 1, "before the first state object: the page's own");
  const cases = [
    // px from the plug-in, pixel ratio afterwards
    [900, 2], // a web view that zooms the page by 2 on its own (Xft.dpi 192)
    [450, 1],
    [0, 1], // not known: the page's own
    [1125, 2.5],
    [451, 1], // a web view a pixel wider for a moment: the page's own
    [901, 2], // rounded to hundredths
    ['900', 2], // not a number: ignored
  ];
  for (const [px, want] of cases) {
    h.state({ px });
    assert.strictEqual(h.VTHost.pixelRatio(), want, `px ${px}`);
  }
  const outside = loadFace(['vt-host.js'], { window: { devicePixelRatio: 2 } });
  assert.strictEqual(outside.VTHost.pixelRatio(), 2, "in a plain browser: the browser's own");
});

test('a menu already showing a size when attaching does not ask for it', () => {
  const menu = { value: '1.5' };
  const h = hosted({ menu });
  h.VTHost.attach({ app: h.app, width: 900, height: 560 });
  h.window.dispatch('vtwindow');
  assert.deepStrictEqual(h.kinds(), ['ready']);
});

test('state objects: handlers run in order, their exceptions are swallowed, bad members ignored', () => {
  const h = hosted();
  const seen = [];
  h.VTHost.attach({
    app: h.app,
    width: 900,
    height: 560,
    onUi: (t) => {
      seen.push(`ui ${t}`);
      throw new Error('face fault');
    },
    onState: (d) => {
      seen.push(`state ${d.n}`);
      if (d.n === 1) throw new Error('face fault');
    },
  });
  for (const d of [null, 'text', [1], 42]) h.state(d);
  assert.strictEqual(h.VTHost.started, false, 'non-objects are ignored');
  h.state({ n: 1, ui: 'saved', sr: 48000 });
  h.state({ n: 2, sr: 0, ui: 5 });
  h.state({ n: 3, sr: 'x' });
  assert.deepStrictEqual(seen, ['ui saved', 'state 1', 'state 2', 'state 3']);
  assert.strictEqual(h.VTHost.started, true);
  assert.strictEqual(h.VTHost.sr, 48000);
});

test('the standalone relabels the whole body, then text added or changed later; the plug-in does not', () => {
  const status = text('VST3 · Audio Unit · 48.0 kHz');
  const body = element([element([status]), text('VST3 · AU')]);
  const h = hosted({ body });
  h.VTHost.attach({ app: h.app, width: 900, height: 560 });
  h.state({ standalone: false });
  assert.strictEqual(status.data, 'VST3 · Audio Unit · 48.0 kHz');
  assert.strictEqual(h.observers.length, 0);

  h.state({ standalone: true });
  assert.strictEqual(h.VTHost.standalone, true);
  assert.strictEqual(status.data, 'Standalone · 48.0 kHz');
  assert.strictEqual(body.firstChild.nextSibling.data, 'Standalone');
  const [observer] = h.observers;
  assert.strictEqual(observer.target, body);
  assert.deepStrictEqual({ ...observer.opts }, { subtree: true, childList: true, characterData: true });

  const added = element([text('Audio Unit · VST3')]);
  status.data = 'VST3 · 44.1 kHz';
  observer.fn([
    { type: 'childList', addedNodes: [added] },
    { type: 'characterData', target: status },
  ]);
  assert.strictEqual(added.firstChild.data, 'Standalone');
  assert.strictEqual(status.data, 'Standalone · 44.1 kHz');
  h.state({ standalone: true });
  assert.strictEqual(h.observers.length, 1, 'relabelling starts once');
});

test('oneKnob: restores slots within limits, pushes only changes, takes fresh host values', () => {
  const h = hosted();
  const S = { slot: 'A', slots: { A: { amt: 0.5, preset: 0 }, B: { amt: 0.1, preset: 1 } }, bypass: false };
  let paints = 0;
  const k = h.VTHost.oneKnob({ S, count: 4, paint: () => paints++ });
  h.VTHost.attach({ app: h.app, width: 900, height: 560, onUi: k.onUi, onState: k.onState });

  k.onUi(JSON.stringify({ slot: 'B', slots: { A: { amt: 3, preset: 9 }, B: { amt: '0.25', preset: 2.4 } } }));
  assert.deepStrictEqual(JSON.parse(JSON.stringify(S)), {
    slot: 'B',
    slots: { A: { amt: 1, preset: 3 }, B: { amt: 0.25, preset: 2 } },
    bypass: false,
  });
  for (const bad of ['not json', '5', 'null', JSON.stringify({ slot: 'C', slots: { A: 'x', B: { amt: null } } })]) k.onUi(bad);
  assert.strictEqual(S.slot, 'B');
  assert.strictEqual(S.slots.B.amt, 0.25);

  k.push();
  assert.deepStrictEqual(h.kinds(), ['ready'], 'dropped before the first state object');
  h.state({ p: { amount: 0.6, character: 7, bypass: true } });
  assert.deepStrictEqual({ ...S.slots.B }, { amt: 0.6, preset: 3 });
  assert.strictEqual(S.bypass, true);
  assert.strictEqual(paints, 1);
  h.state({ p: { amount: 0.6, character: 3, bypass: true } });
  assert.strictEqual(paints, 1, 'an unchanged state object paints nothing');
  k.push();
  assert.deepStrictEqual(h.kinds(), ['ready'], 'values taken from the host are not echoed');
  S.slots.B.amt = 0.7;
  k.push();
  k.push();
  assert.deepStrictEqual(
    h.sent.slice(1).map((m) => [m.id, m.v]),
    [['amount', 0.7]],
  );
  h.state({ p: { amount: 0.2 } });
  assert.strictEqual(S.slots.B.amt, 0.7, 'a stale echo within 250 ms is ignored');
  h.clock.t += 251;
  h.state({ p: { amount: 0.2 } });
  assert.strictEqual(S.slots.B.amt, 0.2);
});
