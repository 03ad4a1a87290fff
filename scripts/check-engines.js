'use strict';
// Compares this machine's node and npm with the "engines" field of every package in the
// lock file, so a package that needs a newer Node than the release ships is named at set-up
// time instead of failing half-way through the tests.
//   node scripts/check-engines.js package-lock.json NPM_VERSION
// Prints one line per disagreement and exits 1; silent and 0 when every field is met.
// Ranges are npm's: "||" alternatives of space-separated comparators (<, <=, >, >=, =),
// caret, tilde, x-ranges ("18.x", "*") and hyphen ranges ("16 - 20").

const fs = require('fs');
const path = require('path');

// "18", "18.2", "18.x", "*" or "" as [major, minor, patch] with null for what is left open.
function parsePartial(text) {
  const match = /^v?(\d+|[xX*])?(?:\.(\d+|[xX*]))?(?:\.(\d+|[xX*]))?(?:[-+].*)?$/.exec(text);
  if (!match) return undefined;
  const parts = match.slice(1, 4).map((p) => (p === undefined || /^[xX*]$/.test(p) ? null : Number(p)));
  // Anything after an open part is open as well ("1.x.3" is "1.x").
  const firstOpen = parts.indexOf(null);
  return firstOpen < 0 ? parts : parts.map((p, i) => (i < firstOpen ? p : null));
}

function compare(a, b) {
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

const zeroed = (v) => v.map((p) => p ?? 0);

// The first version past everything a partial version covers: "1.2" ends before 1.3.0.
function pastEnd(v) {
  const open = v.indexOf(null);
  if (open === 0) return undefined; // "*" has no end
  if (open < 0) return [v[0], v[1], v[2] + 1];
  return open === 1 ? [v[0] + 1, 0, 0] : [v[0], v[1] + 1, 0];
}

// One comparator as a list of [operator, version] tests, or undefined when unreadable.
function comparator(text) {
  const match = /^(<=|>=|<|>|=|\^|~>?)?(.*)$/.exec(text);
  const op = match[1] || '=';
  const v = parsePartial(match[2]);
  if (!v) return undefined;
  const end = pastEnd(v);
  if (v[0] === null) return op === '<' || op === '>' ? [['<', [0, 0, 0]]] : [];
  switch (op) {
    case '>=':
      return [['>=', zeroed(v)]];
    case '<':
      return [['<', zeroed(v)]];
    case '>':
      return v[2] === null ? [['>=', end]] : [['>', v]];
    case '<=':
      return v[2] === null ? [['<', end]] : [['<=', v]];
    case '=':
      return v[2] === null
        ? [
            ['>=', zeroed(v)],
            ['<', end],
          ]
        : [['=', v]];
    case '~':
    case '~>':
      return [
        ['>=', zeroed(v)],
        ['<', v[1] === null ? [v[0] + 1, 0, 0] : [v[0], v[1] + 1, 0]],
      ];
    case '^': {
      // The first non-zero part may not change; with none given, the last part given.
      const z = zeroed(v);
      let upper;
      if (v[0] > 0 || v[1] === null) upper = [v[0] + 1, 0, 0];
      else if (v[1] > 0 || v[2] === null) upper = [0, v[1] + 1, 0];
      else upper = [0, 0, v[2] + 1];
      return [
        ['>=', z],
        ['<', upper],
      ];
    }
  }
  return undefined;
}

function passes(version, [op, bound]) {
  const c = compare(version, bound);
  return { '<': c < 0, '<=': c <= 0, '>': c > 0, '>=': c >= 0, '=': c === 0 }[op];
}

// true, false, or undefined when the range cannot be read.
function satisfies(versionText, range) {
  const version = parsePartial(versionText);
  if (!version || version.includes(null)) return undefined;
  let readable = true;
  const met = range.split('||').some((alternative) => {
    let text = alternative.trim().replace(/(<=|>=|<|>|=|\^|~>?)\s+/g, '$1');
    // "A - B" is ">=A <=B", an open B covering all it leaves open ("- 20" is "<21.0.0").
    const hyphen = /^(\S+)\s+-\s+(\S+)$/.exec(text);
    if (hyphen) text = `>=${hyphen[1]} <=${hyphen[2]}`;
    const tests = [];
    for (const part of text.split(/\s+/).filter(Boolean)) {
      const t = comparator(part);
      if (!t) {
        readable = false;
        return false;
      }
      tests.push(...t);
    }
    return tests.every((t) => passes(version, t));
  });
  return met ? true : readable ? false : undefined;
}

// Every disagreement between the lock file's engines fields and the versions given.
function disagreements(lock, have) {
  const lines = [];
  for (const [where, entry] of Object.entries(lock.packages || {})) {
    const engines = entry && entry.engines;
    if (!engines || typeof engines !== 'object') continue;
    const name = entry.name || where.replace(/^.*node_modules\//, '') || lock.name || 'the project';
    for (const [engine, range] of Object.entries(engines)) {
      if (!(engine in have) || typeof range !== 'string') continue;
      const ok = satisfies(have[engine], range);
      if (ok === true) continue;
      const label = `${name}${entry.version ? ` ${entry.version}` : ''}`;
      lines.push(
        ok === false
          ? `${label} needs ${engine} ${range}, this machine has ${engine} ${have[engine]}`
          : `${label} asks for ${engine} "${range}", a range this check cannot read (this machine has ${have[engine]})`,
      );
    }
  }
  return lines;
}

module.exports = { satisfies, disagreements };

if (require.main === module) {
  const [lockPath, npmVersion] = process.argv.slice(2);
  if (!lockPath || !npmVersion) {
    console.error('usage: node scripts/check-engines.js package-lock.json NPM_VERSION');
    process.exit(2);
  }
  let lock;
  try {
    lock = JSON.parse(fs.readFileSync(lockPath, 'utf8'));
  } catch (e) {
    console.error(`cannot read ${path.basename(lockPath)}: ${e.message}`);
    process.exit(1);
  }
  const lines = disagreements(lock, { node: process.versions.node, npm: npmVersion.trim() });
  for (const line of lines) console.log(line);
  process.exit(lines.length ? 1 : 0);
}
