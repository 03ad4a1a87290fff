// VTGateDsp: the script gate of the browser preview, the counterpart of the plug-in's gate
// engine. `math` and `gate` are functions whose own source text goes into the processor module
// the page builds, so each refers to nothing outside its body but the worklet scope's globals
// and its parameters.
// Twin of the plug-in's gate engine (vst3/Source/gate/): tests/face/gate-dsp.test.js holds their
// outputs together on the golden cases, tests/face/settings-twins.test.js their settings tables.
var VTGateDsp = (function () {
  "use strict";

  // The gate's pure arithmetic: constants, rounding, the expander curve, the mode table and the
  // static reduction curve.
  function math() {
    "use strict";

    var LN = 8.685889638065035; // natural log to dB
    var NL = 0.11512925464970229; // dB to natural log: linear = exp(NL x dB)

    // Nearest whole number, halves upwards; a value that is not finite counts as 0, so it can
    // never become a sample count.
    function roundUp(x) {
      if (!(x > -Infinity && x < Infinity)) return 0;
      return Math.floor(Math.min(Math.max(x, -2e9), 2e9) + 0.5);
    }

    // dB taken off by the expander for a level of lvl dB: soft knee around thr, at most range.
    function expand(lvl, thr, ratio, knee, range) {
      var k = Math.max(knee, 0.01);
      var over = thr - lvl;
      var r;
      if (over <= -k / 2) r = 0;
      else if (over < k / 2) r = ((ratio - 1) * (over + k / 2) * (over + k / 2)) / (2 * k);
      else r = (ratio - 1) * over;
      return Math.min(r, range);
    }

    var modes = Object.freeze([
      Object.freeze({
        id: "gate",
        name: "Gate",
        note: "Opens at the threshold and shuts by the range once the level stays below the threshold less the hysteresis for the hold time.",
      }),
      Object.freeze({
        id: "expander",
        name: "Expander",
        note: "Turns quiet passages down gradually: below the threshold each dB costs the ratio in dB, over a soft knee, at most the range.",
      }),
      Object.freeze({
        id: "duck",
        name: "Duck",
        note: "Turns the sound down by the range while the key is above the threshold and brings it back when the key falls away.",
      }),
    ]);

    var DEFAULTS = { threshold: -26, range: 40, hyst: 4, ratio: 2, knee: 6 };

    function member(s, name) {
      var v = s && typeof s === "object" ? s[name] : undefined;
      return typeof v === "number" && v === v ? v : DEFAULTS[name];
    }

    // The reduction in dB at rest for a level of `level` dB: the expander curve in Expander;
    // otherwise the range when the gate's activity (a level at or above the threshold, or an
    // open gate at or above the threshold less the hysteresis) agrees with Duck mode, else 0.
    // A level that is not a number counts as silence.
    function reduction(s, level, on) {
      var mode = s && typeof s === "object" ? s.mode : undefined;
      var thr = member(s, "threshold");
      var range = member(s, "range");
      var lvl = typeof level === "number" && level === level ? level : -Infinity;
      if (mode === "expander") return expand(lvl, thr, member(s, "ratio"), member(s, "knee"), range);
      var active = lvl >= thr || (on === true && lvl >= thr - member(s, "hyst"));
      return active === (mode === "duck") ? range : 0;
    }

    return {
      LN: LN,
      NL: NL,
      WINDOW_MS: 5, // detector window; also the shortest hold
      SETTLE_S: 0.25, // settling after a decision setting moves
      SMOOTH_S: 0.002, // time constant of each settling smoother
      WAKE_S: 0.004, // fade-in after a clean start
      roundUp: roundUp,
      expand: expand,
      modes: modes, // [{id, name, note}] for Gate, Expander, Duck
      reduction: reduction,
    };
  }

  // Registers the processor "vantrel-gate" on the frame B with the math M.
  function gate(B, M) {
    "use strict";

    var CHUNK = 128;
    var LINE = 8192; // look-ahead line, power of two: positions masked
    var LINE_MASK = LINE - 1;
    var CAPACITY = 4096; // detector storage; window held to 1 .. CAPACITY - 2
    var QA = 0.5411961; // the two sections of a fourth-order Butterworth
    var QB = 1.306563;
    var HP_OFF = 20.5; // keyhp at or below: high-pass off
    var LP_OFF = 19900; // keylp at or above: low-pass off
    var COUNT_TOP = 2147483647;
    var LN = M.LN;
    var NL = M.NL;
    var roundUp = M.roundUp;
    var expand = M.expand;
    var GATE = 0;
    var EXPANDER = 1;
    var DUCK = 2;
    var MODES = ["gate", "expander", "duck"];
    // Settings whose move starts a quarter second of settling.
    var WATCHED = ["threshold", "hyst", "ratio", "knee", "keyhp", "keylp", "link", "mode", "ext"];

    // The gate's settings as the preview declares them (the frame adds mix, out and bypass);
    // held to vst3/Source/GateSpecs.cpp by tests/face/settings-twins.test.js.
    var SETTINGS = {
      threshold: { min: -80, max: 0, def: -26 },
      range: { min: 0, max: 80, def: 40 },
      attack: { min: 0.01, max: 100, def: 0.1 },
      hold: { min: 0, max: 2000, def: 60 },
      release: { min: 5, max: 4000, def: 180 },
      hyst: { min: 0, max: 12, def: 4 },
      ratio: { min: 1.1, max: 10, def: 2 },
      knee: { min: 0, max: 24, def: 6 },
      look: { min: 0, max: 10, def: 2 },
      keyhp: { min: 20, max: 8000, def: 20 },
      keylp: { min: 200, max: 20000, def: 20000 },
      link: { min: 0, max: 100, def: 100 },
      mode: { options: MODES, def: "gate" },
      ext: { def: false },
      listen: { def: false },
    };

    // The largest of the last w + 1 values pushed, in constant time per sample: the stream is cut
    // into blocks of w + 1; a window ending at position k of a block is the previous block's
    // suffix from k + 1 and this block's running maximum. Before the first full block the
    // previous one reads as zeros, the maximum of what has been pushed (values are magnitudes).
    class SlideMax {
      constructor() {
        this.block = new Float64Array(CAPACITY);
        this.suffix = new Float64Array(CAPACITY);
        this.size = 2;
        this.at = 0;
        this.running = 0;
        this.largest = 0;
      }

      clear(w) {
        this.size = Math.min(Math.max(w, 1), CAPACITY - 2) + 1;
        this.at = 0;
        this.running = 0;
        this.suffix.fill(0);
      }

      // out[i] = the largest of the last w + 1 values up to x[i]; the largest result is left in
      // `largest`, since a number returned from a call is boxed on the heap.
      run(x, out, n) {
        var block = this.block;
        var suffix = this.suffix;
        var last = this.size - 1;
        var k = this.at;
        var top = this.running;
        var largest = 0;
        var i = 0;
        var v, o;
        while (i < n) {
          var stop = i + Math.min(n - i, last - k);
          for (; i < stop; i++, k++) {
            v = x[i];
            block[k] = v;
            if (v > top) top = v;
            o = suffix[k + 1] > top ? suffix[k + 1] : top;
            out[i] = o;
            if (o > largest) largest = o;
          }
          if (i === n) break;
          // The block's last value: the window is exactly this block; its suffixes serve the next.
          v = x[i];
          block[k] = v;
          if (v > top) top = v;
          out[i] = top;
          if (top > largest) largest = top;
          i++;
          var s = 0;
          for (var j = last; j >= 0; j--) {
            if (block[j] > s) s = block[j];
            suffix[j] = s;
          }
          k = 0;
          top = 0;
        }
        this.at = k;
        this.running = top;
        this.largest = largest;
      }
    }

    // One channel's look-ahead line, detector, key-filter memories and gain state.
    function channel() {
      return {
        dl: new Float32Array(LINE),
        env: new SlideMax(),
        h1: new Float64Array(2), // key high-pass sections A and B
        h2: new Float64Array(2),
        l1: new Float64Array(2), // key low-pass sections A and B
        l2: new Float64Array(2),
        g: 1, // gain, linear, floor .. 1
        red: 0, // Expander: reduction applied now, dB
        s1: 1, // settling smoothers: s1 the first stage, gs the gain as it leaves
        gs: 1,
        rounding: false, // the smoothers have not caught up yet
        on: 0, // open 1, shut 0
        hold: 0, // hold samples left
        flips: 0, // open/shut changes of the present chunk
      };
    }

    function clearFilters(ch) {
      ch.h1.fill(0);
      ch.h2.fill(0);
      ch.l1.fill(0);
      ch.l2.fill(0);
    }

    // Equal-ratio glide towards the setting; a filter that fades in starts at its setting.
    function glideFrequency(now, target, fadeBefore, a20, lo, hi) {
      var f = fadeBefore > 0 ? now * Math.pow(target / now, a20) : target;
      if (!(f >= lo && f <= hi) || Math.abs(f - target) < target * 0.001) f = target;
      return f;
    }

    // Coefficients into a kept array, so a glide makes nothing new per chunk.
    function design(type, f, q, rate, into) {
      var c = B.biquad(type, f, q, rate, into);
      if (c !== into) for (var i = 0; i < 5; i++) into[i] = c[i];
    }

    class GateProcessor extends B.VantrelProcessor {
      constructor(options) {
        super(SETTINGS, options);
        this.chL = channel();
        this.chR = channel();
        this.seen = new Array(WATCHED.length); // the decision settings as last seen
        this.settle = 0; // samples of settling left after a decision setting moved
        this.wp = 0; // write position in the look-ahead lines
        this.wake = 0; // samples since the clean start, up to the wake fade's end
        this.flips = 0; // open/shut changes since start, saturating
        this.fresh = true; // the next chunk starts clean (after start or reset)
        this.usingExt = false; // this chunk's key comes from the side-chain
        this.window = 1; // detector window in samples, fixed by the rate
        this.rng = 40; // RANGE as it glides, dB
        this.gMin = 1; // since the last report: smallest and largest gain, key peak
        this.gMax = 1;
        this.keyPk = 0;
        this.a20Length = 0;
        this.a20 = 0;
        this.smoothK = 0; // settling smoother step, by the rate (start)
        this.settleN = 1; // settling and wake-fade lengths in samples, by the rate (start)
        this.wakeN = 1;

        // This chunk's decision constants.
        this.mode = GATE;
        this.thr = -26;
        this.ratio = 2;
        this.knee = 6;
        this.thOpen = 0;
        this.thClose = 0;
        this.stepA = 0;
        this.kDown = 1;
        this.kUp = 1;
        this.rngNow = 40;
        this.floorNow = 0.01;
        this.openBelow = 1;
        this.holdN = 0;

        // Key filters.
        this.hpF = 20;
        this.lpF = 20000;
        this.hpMix = 0;
        this.lpMix = 0;
        this.hpAt = 0;
        this.lpAt = 0;
        this.hpReady = false;
        this.lpReady = false;
        this.hpA = Float64Array.of(1, 0, 0, 0, 0);
        this.hpB = Float64Array.of(1, 0, 0, 0, 0);
        this.lpA = Float64Array.of(1, 0, 0, 0, 0);
        this.lpB = Float64Array.of(1, 0, 0, 0, 0);
        this.hpOn = false;
        this.lpOn = false;
        this.hm0 = 0; // this chunk's fades: start and step per sample of the high-pass and low-pass mixes
        this.dhm = 0;
        this.lm0 = 0;
        this.dlm = 0;
        this.lis = 0; // KEY LISTEN glide, 0..1

        // Per-chunk work arrays.
        this.kbL = new Float64Array(CHUNK); // the filtered key, for KEY LISTEN
        this.kbR = new Float64Array(CHUNK);
        this.eL = new Float64Array(CHUNK);
        this.eR = new Float64Array(CHUNK);
        this.dL = new Float64Array(CHUNK);
        this.dR = new Float64Array(CHUNK);
        this.gainL = new Float64Array(CHUNK);
        this.gainR = new Float64Array(CHUNK);
        this.rngAt = new Float64Array(CHUNK);
        this.floorAt = new Float64Array(CHUNK);

        // The report gathered since the last meter message.
        this.pending = false;
        this.rRed = 0; // r...: the report's members (red: reduction, dB)
        this.rRedMin = 0;
        this.rKey = 0;
        this.rOpen = 0;
        this.rFlips = 0;
        this.rExt = 0;
      }

      start() {
        var sr = this.sampleRate;
        this.window = Math.min(Math.max(roundUp((M.WINDOW_MS / 1000) * sr), 1), CAPACITY - 2);
        this._startChannel(this.chL);
        this._startChannel(this.chR);
        this.wp = this.wake = 0;
        this.fresh = true;
        this.settle = 0;
        this.flips = 0;
        this.gMin = this.gMax = 1;
        this.keyPk = 0;
        this.usingExt = false;
        this.rng = 40;
        this.hpF = 20;
        this.lpF = 20000;
        this.hpMix = this.lpMix = 0;
        this.hpAt = this.lpAt = 0;
        this.hpReady = this.lpReady = false;
        this.hm0 = this.dhm = this.lm0 = this.dlm = 0;
        this.hpOn = this.lpOn = false;
        this.lis = 0;
        this.pending = false;
        this.smoothK = 1 - Math.exp(-1 / (M.SMOOTH_S * sr));
        this.settleN = roundUp(M.SETTLE_S * sr);
        this.wakeN = Math.max(roundUp(M.WAKE_S * sr), 1);
      }

      _startChannel(ch) {
        ch.dl.fill(0);
        ch.env.clear(this.window);
        ch.g = 1;
        ch.on = ch.hold = 0;
        ch.red = 0;
        ch.s1 = ch.gs = 1;
        ch.rounding = false;
      }

      reset() {
        this._resetChannel(this.chL);
        this._resetChannel(this.chR);
        this.wp = this.wake = 0;
        this.fresh = true;
      }

      _resetChannel(ch) {
        ch.dl.fill(0);
        ch.env.clear(this.window);
        clearFilters(ch);
        ch.on = ch.hold = 0;
        ch.red = 0;
      }

      latencyFor() {
        var ms = Math.min(Math.max(this.p.look, 0), 10);
        return Math.min(Math.max(roundUp((ms / 1000) * this.sampleRate), 0), LINE - 1);
      }

      // At rest for silence: shut for a gate or expander, open for a ducker, nothing gliding.
      _cleanStart(mode) {
        var p = this.p;
        this.fresh = false;
        this.hpReady = this.lpReady = false;
        this.hpF = p.keyhp;
        this.lpF = p.keylp;
        this.hpMix = p.keyhp > HP_OFF ? 1 : 0;
        this.lpMix = p.keylp < LP_OFF ? 1 : 0;
        this.lis = p.listen ? 1 : 0;
        this.rng = p.range;
        var g = mode === DUCK ? 1 : Math.exp(-NL * p.range);
        this._restChannel(this.chL, g, mode);
        this._restChannel(this.chR, g, mode);
        this.gMin = this.gMax = g;
        this.settle = 0;
        for (var k = 0; k < WATCHED.length; k++) this.seen[k] = p[WATCHED[k]];
      }

      _restChannel(ch, g, mode) {
        ch.g = g;
        ch.red = mode === EXPANDER ? this.p.range : 0;
        ch.s1 = ch.gs = g;
        ch.rounding = false;
      }

      // Key filters for a chunk of n: fades and frequencies move, what moved is designed again,
      // a filter that is off has its memories cleared. True while a filter glides or fades.
      // The chunk's glide step is read from `a20` rather than passed, so it is never boxed.
      _beginFilters(n) {
        var a20 = this.a20;
        var p = this.p;
        var sr = this.sampleRate;
        var keyhp = p.keyhp;
        var keylp = p.keylp;
        var hpWanted = keyhp > HP_OFF;
        var lpWanted = keylp < LP_OFF && keylp < 0.45 * sr;
        var stepMix = n / (0.02 * sr);
        var hm0 = this.hpMix;
        var hm1 = hpWanted ? Math.min(1, hm0 + stepMix) : Math.max(0, hm0 - stepMix);
        this.hpMix = hm1;
        var lm0 = this.lpMix;
        var lm1 = lpWanted ? Math.min(1, lm0 + stepMix) : Math.max(0, lm0 - stepMix);
        this.lpMix = lm1;
        this.hpOn = hm0 > 0 || hm1 > 0;
        this.lpOn = lm0 > 0 || lm1 > 0;

        // A filter fading out stays at the frequency it had.
        if (hpWanted) this.hpF = glideFrequency(this.hpF, keyhp, hm0, a20, 20, 8000);
        if (lpWanted) this.lpF = glideFrequency(this.lpF, keylp, lm0, a20, 200, 20000);

        if (this.hpOn && (!this.hpReady || this.hpAt !== this.hpF)) {
          this.hpReady = true;
          this.hpAt = this.hpF;
          design(1, this.hpF, QA, sr, this.hpA);
          design(1, this.hpF, QB, sr, this.hpB);
        }
        if (this.lpOn && (!this.lpReady || this.lpAt !== this.lpF)) {
          this.lpReady = true;
          this.lpAt = this.lpF;
          design(0, this.lpF, QA, sr, this.lpA);
          design(0, this.lpF, QB, sr, this.lpB);
        }
        if (!this.hpOn) {
          this.chL.h1.fill(0);
          this.chL.h2.fill(0);
          this.chR.h1.fill(0);
          this.chR.h2.fill(0);
        }
        if (!this.lpOn) {
          this.chL.l1.fill(0);
          this.chL.l2.fill(0);
          this.chR.l1.fill(0);
          this.chR.l2.fill(0);
        }
        this.hm0 = hm0;
        this.lm0 = lm0;
        this.dhm = (hm1 - hm0) / n;
        this.dlm = (lm1 - lm0) / n;
        return (this.hpOn && (this.hpF !== keyhp || hm1 < 1)) || (this.lpOn && (this.lpF !== keylp || lm1 < 1));
      }

      // Decision constants, once per chunk. HOLD counts from the moment the level falls, so the
      // detector's own window is part of it; the look-ahead is added so the delayed sound is
      // not cut short.
      _decisionConstants(r1, D) {
        var p = this.p;
        var sr = this.sampleRate;
        this.rngNow = r1;
        this.floorNow = Math.exp(-NL * r1);
        this.thr = p.threshold;
        this.ratio = p.ratio;
        this.knee = p.knee;
        this.thOpen = Math.exp(NL * p.threshold);
        this.thClose = Math.exp(NL * (p.threshold - p.hyst));
        this.openBelow = Math.min(r1 / 2, 1);
        this.holdN = Math.max(roundUp((p.hold / 1000) * sr) - this.window, 0) + D;
        this.stepA = (1 - this.floorNow) / Math.max((p.attack / 1000) * sr, 1);
        this.kDown = Math.exp((-NL * r1) / Math.max((p.release / 1000) * sr, 1));
        this.kUp = 1 / this.kDown;
      }

      // One channel's decisions and gains over the chunk, from detector levels d into gains.
      // During a RANGE glide the range and floor of sample i are rngAt[i] and floorAt[i].
      _decide(ch, d, gains, n, gliding, settling) {
        var mode = this.mode;
        var duck = mode === DUCK;
        var thOpen = this.thOpen;
        var thClose = this.thClose;
        var holdN = this.holdN;
        var stepA = this.stepA;
        var kDown = this.kDown;
        var kUp = this.kUp;
        var thr = this.thr;
        var ratio = this.ratio;
        var knee = this.knee;
        var openBelow = this.openBelow;
        var kS = this.smoothK;
        var rngAt = this.rngAt;
        var floorAt = this.floorAt;
        var floorNow = this.floorNow;
        var rngNow = this.rngNow;
        var g = ch.g;
        var red = ch.red;
        var s1 = ch.s1;
        var gs = ch.gs;
        var rounding = ch.rounding;
        var on = ch.on;
        var hold = ch.hold;
        var flips = 0;
        var lo = this.gMin;
        var hi = this.gMax;
        for (var i = 0; i < n; i++) {
          if (gliding) {
            floorNow = floorAt[i];
            rngNow = rngAt[i];
          }
          var lvl = d[i];
          var tg;
          if (mode === EXPANDER) {
            var want = expand(LN * Math.log(lvl + 1e-10), thr, ratio, knee, rngNow);
            if (want <= red) {
              red = want; // less reduction is taken at once
              hold = holdN;
            } else if (hold > 0) {
              hold--; // more reduction waits for HOLD
            } else {
              red = want;
            }
            tg = Math.exp(-NL * red);
            var open = red < openBelow ? 1 : 0;
            if (open !== on) {
              on = open;
              flips++;
            }
          } else {
            if (lvl >= thOpen) {
              if (on === 0) {
                on = 1;
                flips++;
              }
              hold = holdN;
            } else if (on === 1) {
              if (lvl >= thClose)
                hold = holdN; // inside the hysteresis band
              else if (hold > 0) hold--;
              else {
                on = 0;
                flips++;
              }
            }
            tg = (on === 1) === duck ? floorNow : 1;
          }

          if (duck) {
            if (g > tg) g = Math.max(tg, g - stepA);
            else if (g < tg) g = Math.min(tg, g * kUp);
          } else if (g < tg) g = Math.min(tg, g + stepA);
          else if (g > tg) g = Math.max(tg, g * kDown);
          g = g < floorNow ? floorNow : g;
          g = g > 1 ? 1 : g;
          if (g !== g) g = 1;

          // Settling: two one-pole smoothers, bypassed exactly once they have caught up.
          if (!settling && !rounding) {
            s1 = gs = g;
          } else {
            s1 += kS * (g - s1);
            gs += kS * (s1 - gs);
            rounding = Math.abs(s1 - g) > 1e-7 || Math.abs(gs - g) > 1e-7;
          }
          gains[i] = gs;
          if (gs < lo) lo = gs;
          if (gs > hi) hi = gs;
        }
        ch.g = g;
        ch.red = red;
        ch.s1 = s1;
        ch.gs = gs;
        ch.rounding = rounding;
        ch.on = on;
        ch.hold = hold;
        this.gMin = lo;
        this.gMax = hi;
        return flips;
      }

      // A gate or ducker channel at rest for the whole chunk: its gain sits on its target, nothing
      // glides or settles, and no level crosses the line that would move the open/shut state.
      // Then every sample would leave the state as it is with the same gain, so the sample loop
      // is skipped: the gains are filled and the state set as the loop would leave it.
      _rests(ch, d, n, gliding, settling, gains) {
        if (this.mode === EXPANDER || gliding || settling || ch.rounding) return false;
        var tg = (ch.on === 1) === (this.mode === DUCK) ? this.floorNow : 1;
        var g = ch.g;
        if (g !== tg || g < this.floorNow || g > 1) return false;
        var i;
        if (ch.on === 1) {
          var thClose = Math.min(this.thOpen, this.thClose);
          for (i = 0; i < n; i++) if (!(d[i] >= thClose)) return false;
        } else {
          var thOpen = this.thOpen;
          for (i = 0; i < n; i++) if (d[i] >= thOpen) return false;
        }
        for (i = 0; i < n; i++) gains[i] = g;
        if (g < this.gMin) this.gMin = g;
        if (g > this.gMax) this.gMax = g;
        ch.s1 = ch.gs = g;
        if (ch.on === 1) ch.hold = this.holdN; // a level at or above the close line restarts HOLD
        return true;
      }

      // The sound through the look-ahead line (write before read), times the gain.
      _lookAhead(ch, x, gains, n, D) {
        var line = ch.dl;
        var wp = this.wp;
        for (var i = 0; i < n; i++) {
          line[(wp + i) & LINE_MASK] = x[i];
          x[i] = line[(wp + i - D) & LINE_MASK] * gains[i];
        }
      }

      run(L, R, n) {
        var p = this.p;
        var sr = this.sampleRate;
        var D = this.appliedLatency;
        var mode = p.mode === "expander" ? EXPANDER : p.mode === "duck" ? DUCK : GATE;
        if (n !== this.a20Length) {
          this.a20Length = n;
          this.a20 = 1 - Math.exp(-n / (0.02 * sr));
        }
        var a20 = this.a20;
        var settleN = this.settleN;
        var i, k;

        if (this.fresh) this._cleanStart(mode);

        // Decision settings: a move starts a quarter second of settling.
        for (k = 0; k < WATCHED.length; k++) {
          var v = p[WATCHED[k]];
          if (v !== this.seen[k]) {
            this.seen[k] = v;
            this.settle = settleN;
          }
        }

        // RANGE glides; only then does the floor move per sample.
        var r0 = this.rng;
        var r1 = r0 + (p.range - r0) * a20;
        if (Math.abs(p.range - r1) < 0.002) r1 = p.range;
        this.rng = r1;
        var gliding = r1 !== r0;
        var dr = (r1 - r0) / n;

        if (this._beginFilters(n)) this.settle = settleN;
        var settling = this.settle > 0;

        this.mode = mode;
        this._decisionConstants(r1, D);

        this.usingExt = p.ext && this.hasSide;
        var keyInL = this.usingExt ? this.keyL : L;
        var keyInR = this.usingExt ? this.keyR : R;
        var link = p.link / 100;

        // KEY LISTEN's glide for this chunk, known now so the key is kept only when it plays.
        var l0 = this.lis;
        var l1 = l0 + ((p.listen ? 1 : 0) - l0) * a20;
        if (l1 < 1e-4) l1 = 0;
        else if (l1 > 0.9999) l1 = 1;
        var listening = l0 > 0 || l1 > 0;

        // The key as the detector hears it, kept for KEY LISTEN, as magnitudes.
        var eL = this.eL;
        var eR = this.eR;
        var kbL = this.kbL;
        var kbR = this.kbR;
        var chL = this.chL;
        var chR = this.chR;
        var hpOn = this.hpOn;
        var lpOn = this.lpOn;
        var filt = B.filt;
        for (i = 0; i < n; i++) {
          var kl = keyInL[i];
          var kr = keyInR[i];
          if (hpOn) {
            var mh = this.hm0 + this.dhm * (i + 1);
            kl += (filt(this.hpB, chL.h2, filt(this.hpA, chL.h1, kl)) - kl) * mh;
            kr += (filt(this.hpB, chR.h2, filt(this.hpA, chR.h1, kr)) - kr) * mh;
          }
          if (lpOn) {
            var ml = this.lm0 + this.dlm * (i + 1);
            kl += (filt(this.lpB, chL.l2, filt(this.lpA, chL.l1, kl)) - kl) * ml;
            kr += (filt(this.lpB, chR.l2, filt(this.lpA, chR.l1, kr)) - kr) * ml;
          }
          eL[i] = Math.abs(kl);
          eR[i] = Math.abs(kr);
          if (listening) {
            // What KEY LISTEN plays keeps to the input's own +-64.
            kbL[i] = Math.min(Math.max(kl, -64), 64);
            kbR[i] = Math.min(Math.max(kr, -64), 64);
          }
        }
        chL.env.run(eL, eL, n);
        chR.env.run(eR, eR, n);
        var peak = Math.max(chL.env.largest, chR.env.largest);
        if (peak > this.keyPk) this.keyPk = peak;

        // Link: each channel's detector is pulled towards the louder one.
        var dL = this.dL;
        var dR = this.dR;
        for (i = 0; i < n; i++) {
          var m = eL[i] > eR[i] ? eL[i] : eR[i];
          dL[i] = eL[i] + link * (m - eL[i]);
          dR[i] = eR[i] + link * (m - eR[i]);
        }

        if (gliding) {
          for (i = 0; i < n; i++) {
            this.rngAt[i] = r0 + dr * (i + 1);
            this.floorAt[i] = Math.exp(-NL * this.rngAt[i]);
          }
        }
        var flipsNow = 0;
        if (!this._rests(chL, dL, n, gliding, settling, this.gainL)) flipsNow += this._decide(chL, dL, this.gainL, n, gliding, settling);
        if (!this._rests(chR, dR, n, gliding, settling, this.gainR)) flipsNow += this._decide(chR, dR, this.gainR, n, gliding, settling);
        this.flips = flipsNow > COUNT_TOP - this.flips ? COUNT_TOP : this.flips + flipsNow;

        this._lookAhead(chL, L, this.gainL, n, D);
        this._lookAhead(chR, R, this.gainR, n, D);
        this.wp = (this.wp + n) & LINE_MASK;
        this.settle = Math.max(this.settle - n, 0);

        this.lis = l1;
        this._keyListen(L, R, n, l0, l1);
        this._wakeFade(L, R, n, D);
        this._guard();
        this._publish();
      }

      // What the detector hears replaces both the sound and the untouched signal; BYPASS still
      // brings the true input back.
      _keyListen(L, R, n, l0, l1) {
        if (!(l0 > 0 || l1 > 0)) return;
        var keep = 1 - Math.max(this.bypassNow, 0);
        var kbL = this.kbL;
        var kbR = this.kbR;
        var dryL = this.dryL;
        var dryR = this.dryR;
        for (var i = 0; i < n; i++) {
          var t = l0 + ((l1 - l0) * (i + 1)) / n;
          L[i] += (kbL[i] - L[i]) * t;
          R[i] += (kbR[i] - R[i]) * t;
          dryL[i] += (kbL[i] - dryL[i]) * t * keep;
          dryR[i] += (kbR[i] - dryR[i]) * t * keep;
        }
      }

      // After a clean start the lines are empty: the sound comes back D samples later and is
      // faded in from then over 4 ms, the untouched signal with it, so it never returns as a step.
      _wakeFade(L, R, n, D) {
        var fadeN = this.wakeN;
        var end = D + fadeN;
        if (this.wake >= end) return;
        var dryL = this.dryL;
        var dryR = this.dryR;
        for (var i = 0; i < n; i++) {
          var k = (this.wake + i - D + 1) / fadeN;
          if (k >= 1) break;
          var km = Math.max(k, 0);
          L[i] *= km;
          R[i] *= km;
          dryL[i] *= km;
          dryR[i] *= km;
        }
        // Saturates once the fade is over, so it never wraps on a long session.
        this.wake = Math.min(this.wake + n, end);
      }

      // End of chunk: state that went non-finite or out of range returns to rest.
      _guard() {
        this._guardChannel(this.chL);
        this._guardChannel(this.chR);
        if (!Number.isFinite(this.gMin) || !Number.isFinite(this.gMax)) this.gMin = this.gMax = 1;
        if (!Number.isFinite(this.keyPk)) this.keyPk = 0;
        if (!Number.isFinite(this.rng)) this.rng = this.p.range;
        if (!Number.isFinite(this.hpMix)) this.hpMix = 0;
        if (!Number.isFinite(this.lpMix)) this.lpMix = 0;
        if (!Number.isFinite(this.hpF)) this.hpF = 20;
        if (!Number.isFinite(this.lpF)) this.lpF = 20000;
        if (!Number.isFinite(this.lis)) this.lis = 0;
      }

      _guardChannel(ch) {
        // A filter that is off had its memories cleared this chunk: nothing to flush.
        if (this.hpOn) {
          B.flush(ch.h1);
          B.flush(ch.h2);
        }
        if (this.lpOn) {
          B.flush(ch.l1);
          B.flush(ch.l2);
        }
        if (!(ch.g > 0 && ch.g <= 1)) ch.g = 1;
        if (!(ch.red >= 0)) ch.red = 0;
        if (ch.hold < 0) ch.hold = 0;
        if (!Number.isFinite(ch.s1) || !Number.isFinite(ch.gs)) {
          ch.s1 = ch.gs = ch.g;
          ch.rounding = false;
        }
      }

      // The chunk's report values join what has gathered since the last meter message, as
      // 32-bit floats.
      _publish() {
        var red = Math.fround(0 - LN * Math.log(this.gMin));
        var redMin = Math.fround(0 - LN * Math.log(this.gMax));
        var key = Math.fround(this.keyPk);
        if (this.pending) {
          this.rRed = Math.max(this.rRed, red);
          this.rRedMin = Math.min(this.rRedMin, redMin);
          this.rKey = Math.max(this.rKey, key);
        } else {
          this.rRed = red;
          this.rRedMin = redMin;
          this.rKey = key;
        }
        this.rOpen = this.chL.on === 1 || this.chR.on === 1 ? 1 : 0;
        this.rFlips = this.flips;
        this.rExt = this.usingExt ? 1 : 0;
        this.pending = true;
        this.gMin = this.gMax = Math.min(this.chL.g, this.chR.g);
        this.keyPk = 0;
      }

      reportExtra(out) {
        if (!this.pending) return;
        this.pending = false;
        out.red = this.rRed;
        out.redMin = this.rRedMin;
        out.key = this.rKey;
        out.open = this.rOpen;
        out.flips = this.rFlips;
        out.ext = this.rExt;
      }
    }

    registerProcessor("vantrel-gate", GateProcessor);
  }

  return {
    math: math, // the gate math function; its source text goes into the processor module
    gate: gate, // the gate function (B, M) registering "vantrel-gate"
  };
})();
