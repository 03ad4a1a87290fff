'use strict';
// The preview's processor module exactly as the page builds it (the shipped frame and gate
// functions' own source text), and a fresh stand-in audio-worklet scope to evaluate it in.
const vm = require('node:vm');
const { loadFace } = require('./load-face');

const face = loadFace(['vantrel.js', 'vantrel-audio.js', 'vantrel-worklet.js', 'gate-dsp.js']);

const moduleText =
  'const B=(' + face.VantrelWorklet.frame + ')();const M=(' + face.VTGateDsp.math + ')();(' + face.VTGateDsp.gate + ')(B,M);';

// Evaluates the module in a fresh stand-in worklet scope (with any extra globals); returns the
// registered processors.
function worklet(rate, globals = {}) {
  const registered = {};
  class AudioWorkletProcessor {
    constructor() {
      const posted = [];
      // The real port copies each message as it is sent; so does this one.
      this.port = { posted, onmessage: null, postMessage: (m) => posted.push(structuredClone(m)) };
    }
  }
  const scope = vm.createContext({
    AudioWorkletProcessor,
    registerProcessor: (name, cls) => {
      registered[name] = cls;
    },
    sampleRate: rate,
    currentTime: 0,
    ...globals,
  });
  vm.runInContext(moduleText, scope, { filename: 'vantrel-gate module' });
  return registered;
}

module.exports = { face, moduleText, worklet };
