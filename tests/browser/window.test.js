'use strict';
// The face in a plain browser: the fixed window scales it and remembers the size choice.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sharedSession, fontsDrawn } = require('./support/harness');
const { captureKit, breakStorage, storeChoice } = require('./support/page-spies');

const s = sharedSession();

const zoom = (page) => page.evaluate(() => Number(getComputedStyle(document.getElementById('app')).zoom));
const menu = (page) => page.locator('#winSize').inputValue();
const near = (actual, expected, tol) => assert.ok(Math.abs(actual - expected) <= tol, `${actual} is not ${expected}`);

test('the window scales the face: 600 x 400 at 100 % to about 0.655, 3000 x 2000 at "Fit" to 2', async () => {
  const small = await s.open({ via: 'file', width: 600, height: 400 });
  try {
    assert.equal(await menu(small.page), '1');
    near(await zoom(small.page), Math.min(600 / 916, 400 / 576), 1e-6);
    const box = await small.page.locator('#app').boundingBox();
    near(box.width, 900 * (600 / 916), 1);
  } finally {
    await small.close();
  }
  const large = await s.open({ via: 'http', width: 3000, height: 2000 });
  try {
    assert.equal(await zoom(large.page), 1);
    await large.page.selectOption('#winSize', 'fit');
    assert.equal(await zoom(large.page), 2);
    // The choice is kept: after a reload the face opens at "Fit" again.
    await large.page.reload({ waitUntil: 'load' });
    assert.equal(await menu(large.page), 'fit');
    assert.equal(await zoom(large.page), 2);
  } finally {
    await large.close();
  }
});

test('a stored choice that is not in the menu, or storage that fails, opens at 100 %', async () => {
  const cases = [
    ['a stored "2"', { fn: storeChoice, arg: '2' }],
    ['broken storage', breakStorage],
  ];
  for (const [what, spy] of cases) {
    const { page, errors, close } = await s.open({ via: 'http', width: 1600, height: 1000, init: [spy] });
    try {
      assert.equal(await menu(page), '1', what);
      assert.equal(await zoom(page), 1, what);
      await page.selectOption('#winSize', '1.25');
      assert.equal(await zoom(page), 1.25, `${what}: the menu still works`);
      assert.deepEqual(errors, [], what);
    } finally {
      await close();
    }
  }
});

test('in a plain browser the face is not hosted and never waits for the plug-in', async () => {
  const { page, errors, close } = await s.open({ via: 'file', init: [captureKit] });
  try {
    assert.equal(await page.evaluate(() => VTHost.active), false);
    assert.equal(await page.evaluate(() => document.body.classList.contains('hosted')), false);
    await page.waitForTimeout(1100);
    assert.equal(await page.evaluate(() => window.__vtKit.waiting()), false);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test("every file the page asks for is there, and its texts are drawn in the face's own fonts", async () => {
  // Selector, family, the face's weight as its file names it.
  const texts = [
    ['.liteName b', 'Italiana', 'Regular'],
    ['.liteName span', 'Montserrat', 'Medium'],
    ['.maker', 'Montserrat', 'Medium'],
    ['.vt', 'Montserrat', 'SemiBold'],
    ['.liteSeal', 'Montserrat', 'SemiBold'],
    ['.liteKnob i', 'Montserrat', 'SemiBold'],
    ['.liteKnob b', 'Montserrat', 'Medium'], // "\u221226.0 dB": the true minus too
    ['.liteGet', 'Montserrat', 'SemiBold'],
  ];
  for (const via of ['file', 'http']) {
    const { page, missing, errors, close } = await s.open({ via });
    try {
      await page.evaluate(() => document.fonts.ready);
      for (const [selector, family, weight] of texts) {
        const drawn = await fontsDrawn(page, selector);
        assert.ok(drawn.length > 0, `${via}: ${selector} draws no text`);
        for (const f of drawn) {
          assert.ok(
            f.custom && f.family.startsWith(family) && f.name.endsWith('-' + weight),
            `${via}: ${selector} is drawn with ${JSON.stringify(drawn)}, not ${family} ${weight}`,
          );
        }
      }
      assert.deepEqual(missing, [], `${via}: files the page asked for and did not get`);
      assert.deepEqual(errors, [], via);
    } finally {
      await close();
    }
  }
});
