'use strict';
// A clock of the test's own for the page, installed before its scripts: animation frames,
// timers, performance.now() and Math.random() all follow window.__vtClock, so two runs of the
// same steps draw the same pixels. Frames come at a 60 Hz screen's refresh; state objects
// handed to `advance` reach the face every 33 ms, as the plug-in's stream sends them.
// Runs inside the page (passed to addInitScript), so it refers to nothing outside itself.
function installVirtualClock() {
  const FRAME_MS = 1000 / 60;
  let now = 0;
  let seq = 0;
  let frames = [];
  const timers = new Map(); // id -> { at, fn, args, every }
  let seed = 12345;
  Math.random = () => {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    return seed / 4294967296;
  };
  performance.now = () => now;
  window.requestAnimationFrame = (fn) => {
    frames.push({ id: ++seq, fn });
    return seq;
  };
  window.cancelAnimationFrame = (id) => {
    frames = frames.filter((f) => f.id !== id);
  };
  window.setTimeout = (fn, ms, ...args) => {
    timers.set(++seq, { at: now + Math.max(0, Number(ms) || 0), fn, args, every: 0 });
    return seq;
  };
  window.setInterval = (fn, ms, ...args) => {
    const every = Math.max(1, Number(ms) || 0);
    timers.set(++seq, { at: now + every, fn, args, every });
    return seq;
  };
  window.clearTimeout = window.clearInterval = (id) => timers.delete(id);

  function nextTimer() {
    let best = null;
    for (const [id, t] of timers) if (!best || t.at < best.t.at || (t.at === best.t.at && id < best.id)) best = { id, t };
    return best;
  }

  window.__vtClock = {
    // Runs the page for `ms` of its time; `state` (if given) is delivered every 33 ms.
    advance(ms, state) {
      const end = now + ms;
      let nextFrame = Math.floor(now / FRAME_MS + 1) * FRAME_MS;
      let nextState = state ? now : Infinity;
      for (;;) {
        const timer = nextTimer();
        const at = Math.min(nextFrame, nextState, timer ? timer.t.at : Infinity);
        if (at > end) break;
        now = at;
        if (at === nextState) {
          window.__vtBridge.deliver(state);
          nextState += 33;
        } else if (timer && at === timer.t.at) {
          if (timer.t.every) timer.t.at += timer.t.every;
          else timers.delete(timer.id);
          timer.t.fn(...timer.t.args);
        } else {
          const due = frames;
          frames = [];
          due.forEach((f) => f.fn(now));
          nextFrame += FRAME_MS;
        }
      }
      now = end;
    },
    // Animation frames and timers waiting to run.
    pending() {
      return { frames: frames.length, timers: timers.size };
    },
  };
}

module.exports = { installVirtualClock };
