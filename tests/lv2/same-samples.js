// Exit 0 when two stereo 32-bit float WAV files hold the same samples, bit for bit (their
// headers may differ), from frame FROM on (0 unless given); otherwise say where they first part
// and exit 1.
//   node same-samples.js A.wav B.wav [FROM]
'use strict';
const fs = require('fs');

function samples(path) {
  const bytes = fs.readFileSync(path);
  let format = 0,
    bits = 0;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = bytes.toString('latin1', at, at + 4),
      size = bytes.readUInt32LE(at + 4);
    if (id === 'fmt ') {
      format = bytes.readUInt16LE(at + 8);
      bits = bytes.readUInt16LE(at + 22);
    }
    if (id === 'data') {
      if (!((format === 3 || format === 0xfffe) && bits === 32)) throw new Error(path + ': not 32-bit float');
      return bytes.subarray(at + 8, at + 8 + Math.min(size, bytes.length - at - 8));
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(path + ': no data chunk');
}

const [a, b] = process.argv.slice(2, 4).map(samples);
const from = 8 * Number(process.argv[4] || 0); // bytes: two channels of four
if (a.length !== b.length) {
  console.error(`lengths differ: ${a.length / 4} and ${b.length / 4} samples`);
  process.exit(1);
}
const first = a.findIndex((byte, i) => i >= from && byte !== b[i]);
if (first >= 0) {
  const i = Math.floor(first / 4);
  console.error(`sample ${i} (frame ${Math.floor(i / 2)}) differs: ${a.readFloatLE(i * 4)} and ${b.readFloatLE(i * 4)}`);
  process.exit(1);
}
