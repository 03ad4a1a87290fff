'use strict';
// The plug-in's event bridge as the page sees it, installed before the page's own scripts:
// keeps every message the face emits and lets the test hand the face state objects.
// Runs inside the page (passed to addInitScript), so it refers to nothing outside itself.
function installBridge() {
  const listeners = {};
  let timer = null;
  const bridge = {
    sent: [],
    deliver(d) {
      (listeners.vtState || []).forEach((fn) => fn(d));
    },
    stream(d) {
      bridge.stopStream();
      bridge.deliver(d);
      timer = setInterval(() => bridge.deliver(d), 33);
    },
    stopStream() {
      clearInterval(timer);
      timer = null;
    },
  };
  window.__vtBridge = bridge;
  window.__JUCE__ = {
    backend: {
      emitEvent(name, v) {
        if (name !== 'vt') return;
        // A copy as the bridge's JSON makes it, timed on the page's clock.
        bridge.sent.push({ ...JSON.parse(JSON.stringify(v)), at: performance.now() });
      },
      addEventListener(name, fn) {
        (listeners[name] = listeners[name] || []).push(fn);
        return [name, fn];
      },
      removeEventListener(token) {
        const list = listeners[token[0]] || [];
        const i = list.indexOf(token[1]);
        if (i >= 0) list.splice(i, 1);
      },
    },
  };
}

module.exports = { installBridge };
