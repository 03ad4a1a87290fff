'use strict';
// Init scripts that watch or bend the page from inside, installed before its own scripts.
// Each runs in the page, so it refers to nothing outside itself.

// Keeps the object the face kit's init returns (window.__vtKit), for its waiting().
function captureKit() {
  let kit;
  Object.defineProperty(window, 'VTLite', {
    configurable: true,
    get() {
      return kit;
    },
    set(value) {
      kit = value;
      if (!value || typeof value.init !== 'function') return;
      const init = value.init;
      value.init = function () {
        const made = init.apply(this, arguments);
        window.__vtKit = made;
        return made;
      };
    },
  });
}

// Notes every text drawn on a canvas, with the time it was last drawn (window.__vtTexts, a Map).
function recordTexts() {
  const texts = new Map();
  window.__vtTexts = texts;
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function (text) {
    texts.set(String(text), performance.now());
    return fillText.apply(this, arguments);
  };
}

// Storage that refuses every use, as with storage switched off.
function breakStorage() {
  const refuse = () => {
    throw new DOMException('storage is switched off', 'SecurityError');
  };
  Storage.prototype.getItem = refuse;
  Storage.prototype.setItem = refuse;
  Object.defineProperty(window, 'localStorage', { configurable: true, get: refuse });
}

// A stored size choice for the gate face, written before the page reads it.
function storeChoice(value) {
  localStorage.setItem('vtwin2.vt-gate-lite', value);
}

module.exports = { captureKit, recordTexts, breakStorage, storeChoice };
