'use strict';
// The face inside the plug-in, with a stand-in for the plug-in's event bridge.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sharedSession, state, sent, deliver, until } = require('./support/harness');
const { captureKit, storeChoice } = require('./support/page-spies');

const s = sharedSession();
const hosted = s.hosted;

const knob = (page, label) => page.locator(`.liteKnob[aria-label="${label}"]`);
const knobValue = async (page, label) => Number(await knob(page, label).getAttribute('aria-valuenow'));
const setsOf = async (page, id) => (await sent(page, 'set')).filter((m) => m.id === id).map((m) => m.v);
const near = (actual, expected, tol = 1e-6) => assert.ok(Math.abs(actual - expected) <= tol, `${actual} is not ${expected}`);

test('the face says "ready" once attached, and keeps its values to itself until the first state object', async () => {
  const { page, errors, close } = await hosted({ via: 'file' });
  try {
    assert.deepEqual(
      (await sent(page)).map((m) => m.t),
      ['ready'],
      'only "ready" goes out on opening',
    );

    // Before the first state object: a key press and a drag change the face only; the drag's
    // gesture still reaches the host, a face text does not.
    await knob(page, 'Threshold').focus();
    await page.keyboard.press('ArrowUp');
    const box = await knob(page, 'Threshold').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + 30);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + 10, { steps: 4 });
    await page.mouse.up();
    await page.evaluate(() => VTHost.saveUi('early text'));
    assert.deepEqual(
      (await sent(page)).map((m) => [m.t, m.v]),
      [
        ['ready', undefined],
        ['grab', true],
        ['grab', false],
      ],
    );

    // The first state object overwrites what the face did on its own; then moves go out.
    await deliver(page, state({ p: { threshold: -26 } }));
    assert.equal(await knobValue(page, 'Threshold'), -26);
    await page.keyboard.press('ArrowUp');
    await page.evaluate(() => VTHost.saveUi('face text'));
    near((await setsOf(page, 'threshold')).at(-1), -24.4);
    assert.deepEqual(
      (await sent(page, 'ui')).map((m) => m.v),
      ['face text'],
    );
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a knob moved in the face ignores a stale echo for 250 ms, then follows the host again', async () => {
  const { page, close } = await hosted({ via: 'http' });
  try {
    await knob(page, 'Threshold').focus();
    // A busy machine may take too long between the key and the echo: then try again.
    let sinceMove = Infinity;
    for (let attempt = 0; attempt < 3 && sinceMove >= 250; attempt++) {
      await deliver(page, state({ p: { threshold: -26 } }));
      await page.waitForTimeout(300);
      await deliver(page, state({ p: { threshold: -26 } }));
      await page.keyboard.press('ArrowUp');
      sinceMove = await page.evaluate(
        (echo) => {
          const moved = window.__vtBridge.sent.filter((m) => m.t === 'set').at(-1).at;
          window.__vtBridge.deliver(echo);
          return performance.now() - moved;
        },
        state({ p: { threshold: -26 } }),
      );
    }
    assert.ok(sinceMove < 250, `the echo came ${sinceMove} ms after the move, too late to test`);
    near(await knobValue(page, 'Threshold'), -24.4);

    await page.waitForTimeout(300);
    await deliver(page, state({ p: { threshold: -26 } }));
    assert.equal(await knobValue(page, 'Threshold'), -26);
    assert.equal(await knob(page, 'Threshold').getAttribute('aria-valuetext'), '\u221226.0 dB');
  } finally {
    await close();
  }
});

test('at 150 % a drag of 270 screen pixels runs the whole travel, framed by one gesture', async () => {
  const { page, close } = await hosted({ width: 1350, height: 840 });
  try {
    await deliver(page, state({ p: { threshold: -80 } }));
    const chassis = await page.locator('#app').boundingBox();
    near(chassis.width, 1350, 0.5);
    const box = await knob(page, 'Threshold').boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 135, { steps: 9 });
    near((await setsOf(page, 'threshold')).at(-1), -40);
    await page.mouse.move(x, y - 270, { steps: 9 });
    near((await setsOf(page, 'threshold')).at(-1), 0);
    await page.mouse.up();
    const gesture = (await sent(page)).filter((m) => m.t === 'grab' || m.t === 'set').map((m) => m.t + ':' + m.v);
    assert.equal(gesture[0], 'grab:true');
    assert.equal(gesture.at(-1), 'grab:false');
    assert.equal(gesture.filter((m) => m.startsWith('grab')).length, 2);
  } finally {
    await close();
  }
});

test('wheel, keys and double-click move a knob without opening a gesture', async () => {
  const { page, close } = await hosted();
  try {
    await deliver(page, state({ p: { threshold: -26 } }));
    const box = await knob(page, 'Threshold').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 3);
    const steps = [
      // A sideways scroll turns nothing: had it sent a set, the last one would not be the turn up.
      [
        'sideways wheel, then wheel up',
        async () => {
          await page.mouse.wheel(100, 0);
          await page.mouse.wheel(0, -100);
        },
        -25.2,
      ],
      ['ArrowUp', () => page.keyboard.press('ArrowUp'), -23.6],
      ['Shift+ArrowDown', () => page.keyboard.press('Shift+ArrowDown'), -24],
      ['ArrowLeft', () => page.keyboard.press('ArrowLeft'), -25.6],
      ['ArrowRight', () => page.keyboard.press('ArrowRight'), -24],
      ['double-click', () => page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 3), -26],
    ];
    await knob(page, 'Threshold').focus();
    for (const [i, [what, act, expected]] of steps.entries()) {
      await act();
      await until(page, (n) => window.__vtBridge.sent.filter((m) => m.t === 'set').length >= n, i + 1);
      const v = (await setsOf(page, 'threshold')).at(-1);
      assert.ok(Math.abs(v - expected) < 1e-6, `${what}: ${v}, not ${expected}`);
    }
    assert.deepEqual(await sent(page, 'grab'), []);
  } finally {
    await close();
  }
});

test('On/Off sends bypass as the numbers 1 and 0', async () => {
  const { page, close } = await hosted();
  try {
    await deliver(page, state());
    const power = page.locator('#litePower');
    await power.click();
    assert.equal(await power.textContent(), 'Off');
    assert.equal(await power.getAttribute('aria-pressed'), 'false');
    await power.click();
    assert.equal(await power.textContent(), 'On');
    assert.deepEqual(await setsOf(page, 'bypass'), [1, 0]);
  } finally {
    await close();
  }
});

test('the size menu asks for a window size only when its scale really changes', async () => {
  const { page, close } = await hosted();
  try {
    await deliver(page, state());
    const zooms = async () => (await sent(page, 'zoom')).map((m) => m.v);
    assert.deepEqual(await zooms(), [], 'opening at 100 % asks nothing');
    await page.selectOption('#winSize', 'fit');
    assert.deepEqual(await zooms(), [], '"Fit" counts as 100 %');
    await page.selectOption('#winSize', '1.25');
    await page.selectOption('#winSize', '1.25');
    assert.deepEqual(await zooms(), [1.25]);
    await page.selectOption('#winSize', '1');
    assert.deepEqual(await zooms(), [1.25, 1]);
  } finally {
    await close();
  }
  // A remembered 125 % asks for its window once, as the face opens.
  const remembered = await hosted({ init: [{ fn: storeChoice, arg: '1.25' }] });
  try {
    assert.deepEqual(
      (await sent(remembered.page)).map((m) => [m.t, m.v]),
      [
        ['ready', undefined],
        ['zoom', 1.25],
      ],
    );
  } finally {
    await remembered.close();
  }
});

test('the "clip" of a state object shrinks the face to the part of the window that shows', async () => {
  const { page, close } = await hosted();
  try {
    const cases = [
      [1, 900, 560],
      [0.5, 450, 280],
      [0.2, 450, 280], // at the floor: not taken
      [0.503, 450, 280], // within 0.004 of the last: not taken
      [0.8, 720, 448],
    ];
    for (const [clip, w, h] of cases) {
      await deliver(page, state({ clip }));
      const box = await page.locator('#app').boundingBox();
      near(box.width, w, 0.5);
      near(box.height, h, 0.5);
    }
  } finally {
    await close();
  }
});

test('in the standalone program plug-in formats are relabelled, also in text written later', async () => {
  const { page, close } = await hosted();
  try {
    const texts = () => page.evaluate(() => [...document.querySelectorAll('.vtProbe')].map((e) => e.textContent));
    await page.evaluate(() => {
      const early = document.createElement('span');
      early.className = 'vtProbe';
      early.textContent = 'VST3 · Audio Unit · 48.0 kHz';
      document.querySelector('.liteFoot').appendChild(early);
    });
    await deliver(page, state({ standalone: false }));
    assert.deepEqual(await texts(), ['VST3 · Audio Unit · 48.0 kHz'], 'the plug-in keeps its formats');

    await deliver(page, state({ standalone: true }));
    assert.deepEqual(await texts(), ['Standalone · 48.0 kHz']);
    await page.evaluate(() => {
      const later = document.createElement('span');
      later.className = 'vtProbe';
      later.textContent = 'VST3 · AU';
      document.querySelector('.liteFoot').appendChild(later);
      document.querySelector('.vtProbe').firstChild.data = 'Audio Unit · VST3 at 44.1 kHz';
    });
    await until(page, () => [...document.querySelectorAll('.vtProbe')].every((e) => !e.textContent.includes('VST3')));
    assert.deepEqual(await texts(), ['Standalone at 44.1 kHz', 'Standalone']);
  } finally {
    await close();
  }
});

test('a face handler that throws does not stop the state stream', async () => {
  const { page, errors, close } = await hosted();
  try {
    const base = state({ p: { threshold: -50 } });
    await page.evaluate((d) => {
      // The kit fails on the first, the page's own handler on the second.
      const noP = { ...d };
      Object.defineProperty(noP, 'p', {
        enumerable: true,
        get() {
          throw new Error('kit fault');
        },
      });
      window.__vtBridge.deliver(noP);
      const noX = { ...d };
      Object.defineProperty(noX, 'x', {
        enumerable: true,
        get() {
          throw new Error('face fault');
        },
      });
      window.__vtBridge.deliver(noX);
    }, base);
    assert.equal(await page.evaluate(() => VTHost.started), true);
    assert.equal(await knobValue(page, 'Threshold'), -50);
    await deliver(page, state({ p: { threshold: -40 } }));
    assert.equal(await knobValue(page, 'Threshold'), -40);
    await knob(page, 'Threshold').focus();
    await page.keyboard.press('ArrowUp');
    near((await setsOf(page, 'threshold')).at(-1), -38.4);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('the face counts as waiting once a second has passed without a state object', async () => {
  const { page, close } = await hosted({ init: [captureKit] });
  try {
    const deliverAndAsk = (d) =>
      page.evaluate((s) => {
        window.__vtBridge.deliver(s);
        return { at: performance.now(), waiting: window.__vtKit.waiting() };
      }, d);
    const first = await deliverAndAsk(state());
    assert.equal(first.waiting, false);
    const after = await until(page, () => window.__vtKit.waiting() && performance.now(), null, 4000);
    assert.ok(after - first.at >= 1000, `waiting after ${after - first.at} ms`);
    assert.equal((await deliverAndAsk(state())).waiting, false);
  } finally {
    await close();
  }
});
