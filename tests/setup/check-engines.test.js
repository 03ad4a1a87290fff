'use strict';
// The set-up's engines check: npm's range forms, read as npm reads them, and the lines it
// prints for a lock file.
const test = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { satisfies, disagreements } = require(path.join(__dirname, '..', '..', 'scripts', 'check-engines.js'));

test('ranges are read as npm reads them', () => {
  const cases = [
    // [version, range, met]
    ['18.20.4', '>=18', true],
    ['18.20.4', '>=20', false],
    ['20.0.0', '>=20', true],
    ['18.20.4', '>= 18.0.0', true],
    ['18.20.4', '>18', false],
    ['19.0.0', '>18', true],
    ['18.20.4', '>18.20', false],
    ['18.20.5', '>18.20.4', true],
    ['18.20.4', '<18.20.4', false],
    ['18.20.4', '<=18.20', true],
    ['18.21.0', '<=18.20', false],
    ['18.20.4', '^18.0.0', true],
    ['19.0.0', '^18.0.0', false],
    ['0.3.0', '^0.2.3', false],
    ['0.2.9', '^0.2.3', true],
    ['0.0.4', '^0.0.3', false],
    ['18.20.4', '~18.20.1', true],
    ['18.21.0', '~18.20.1', false],
    ['18.99.0', '~18', true],
    ['18.20.4', '18.x', true],
    ['20.1.0', '18.x', false],
    ['18.20.4', '18', true],
    ['18.20.4', '*', true],
    ['18.20.4', '', true],
    ['18.20.4', '16 - 18', true],
    ['19.0.0', '16 - 18', false],
    ['18.20.4', '16.0.0 - 18.20.3', false],
    ['14.17.0', '^14.17.0 || >=16.0.0', true],
    ['15.0.0', '^14.17.0 || >=16.0.0', false],
    ['18.20.4', '>=16 <19', true],
    ['19.1.0', '>=16 <19', false],
    ['9.2.0', '>=7.0.0', true],
  ];
  for (const [version, range, met] of cases) {
    assert.strictEqual(satisfies(version, range), met, `${version} in "${range}"`);
  }
});

test('a range it cannot read is neither met nor refused', () => {
  for (const range of ['>=eighteen', 'node18', '>=18 <=abc']) {
    assert.strictEqual(satisfies('18.20.4', range), undefined, range);
  }
});

test('a lock file gives one line per package and engine the machine does not meet', () => {
  const lock = {
    name: 'app',
    packages: {
      '': { name: 'app', engines: { node: '>=16' } },
      'node_modules/driver': { version: '2.0.0', engines: { node: '>=20', npm: '>=10' } },
      'node_modules/a/node_modules/@scope/b': { version: '1.0.0', engines: { node: '^18.0.0', vscode: '^1.0.0' } },
      'node_modules/odd': { version: '0.1.0', engines: { node: 'node18' } },
      'node_modules/plain': { version: '3.0.0' },
    },
  };
  assert.deepStrictEqual(disagreements(lock, { node: '18.20.4', npm: '9.2.0' }), [
    'driver 2.0.0 needs node >=20, this machine has node 18.20.4',
    'driver 2.0.0 needs npm >=10, this machine has npm 9.2.0',
    'odd 0.1.0 asks for node "node18", a range this check cannot read (this machine has 18.20.4)',
  ]);
  assert.deepStrictEqual(disagreements(lock, { node: '20.1.0', npm: '10.0.0' }), [
    '@scope/b 1.0.0 needs node ^18.0.0, this machine has node 20.1.0',
    'odd 0.1.0 asks for node "node18", a range this check cannot read (this machine has 20.1.0)',
  ]);
});
