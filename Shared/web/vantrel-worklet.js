// VantrelWorklet: the processing frame for the browser's audio thread. `frame` is a function
// whose own source text goes into the processor module the page builds, so it refers to
// nothing outside its body but the worklet scope's globals (AudioWorkletProcessor, sampleRate).
// Twin of the plug-in's frame (Shared/vst3/fx/FxProcessor): the golden cases of
// tests/face/gate-dsp.test.js run both, under the gate, and hold their outputs together.
var VantrelWorklet = (function () {
  "use strict";

  // Returns { VantrelProcessor, biquad, filt, flush }. Called inside the worklet scope.
  function frame() {
    "use strict";

    var CHUNK = 128;
    var DRY_SIZE = 131072; // power of two: positions masked
    var DRY_MASK = DRY_SIZE - 1;
    var MAX_LATENCY = DRY_SIZE - 4096;
    var TINY = Math.fround(1e-20);
    var FLOAT_MAX = 3.4028234663852886e38;
    var METER_SPAN = 512;
    var GLIDE_SNAP = 1e-5; // a glide this close to its target lands on it
    var COUNT_TOP = 2147483647; // counters stick here instead of wrapping
    var FAULT_MESSAGES = 3;

    // The input rule: not a number or infinite -> 0, too small to matter -> 0, else held to +-64.
    function clean(x) {
      var a = Math.abs(x);
      if (!(a >= TINY && a <= FLOAT_MAX)) return 0;
      return x > 64 ? 64 : x < -64 ? -64 : x;
    }

    // Cookbook low-pass (type 0) or high-pass (type 1): [b0, b1, b2, a1, a2] over a0. The
    // frequency is held to 5 Hz .. 0.45 x rate and Q to at least 0.05, so no design blows up.
    // Written into `into` when given (five values), so a glide on the audio thread makes nothing.
    function biquad(type, frequency, q, rate, into) {
      var f = Math.min(Math.max(frequency, 5), 0.45 * rate);
      var w = (2 * Math.PI * f) / rate;
      var cs = Math.cos(w);
      var sn = Math.sin(w);
      var alpha = sn / (2 * Math.max(q, 0.05));
      var a0 = 1 + alpha;
      var b0, b1;
      if (type === 0) {
        b0 = (1 - cs) / 2;
        b1 = 1 - cs;
      } else {
        b0 = (1 + cs) / 2;
        b1 = -(1 + cs);
      }
      var c = into || new Array(5);
      c[0] = b0 / a0;
      c[1] = b1 / a0;
      c[2] = b0 / a0;
      c[3] = (-2 * cs) / a0;
      c[4] = (1 - alpha) / a0;
      return c;
    }

    // One sample through a section in transposed direct form II with memory z (two values).
    function filt(c, z, x) {
      var y = c[0] * x + z[0];
      z[0] = c[1] * x - c[3] * y + z[1];
      z[1] = c[2] * x - c[4] * y;
      return y;
    }

    // Memories that went non-finite or denormal-small become 0.
    function flush(z) {
      for (var i = 0; i < z.length; i++) {
        var v = z[i];
        if (!(v === v && Math.abs(v) !== Infinity) || (v > -1e-20 && v < 1e-20)) z[i] = 0;
      }
    }

    // A setting's declaration, checked once: {min, max, def}, {options, def} or {def: boolean}.
    function declare(name, d) {
      if (d && Array.isArray(d.options)) {
        var def = d.options.indexOf(d.def) >= 0 ? d.def : d.options[0];
        return { kind: "option", options: d.options.slice(), def: def };
      }
      if (d && typeof d.def === "boolean") return { kind: "switch", def: d.def };
      if (d && typeof d.min === "number" && typeof d.max === "number" && d.min <= d.max) {
        var v = typeof d.def === "number" && d.def === d.def ? d.def : d.min;
        return { kind: "number", min: d.min, max: d.max, def: Math.min(Math.max(v, d.min), d.max) };
      }
      throw new Error("setting " + name + " has no usable declaration");
    }

    // A state member against its declaration; undefined when unusable (the old value stays).
    function accept(s, v) {
      if (s.kind === "switch") return v === true;
      if (s.kind === "option") return s.options.indexOf(v) >= 0 ? v : undefined;
      if (typeof v !== "number" || v !== v) return undefined;
      return v < s.min ? s.min : v > s.max ? s.max : v;
    }

    function text(e) {
      try {
        return e && typeof e === "object" && "message" in e ? String(e.message) : String(e);
      } catch (ignored) {
        return "unknown error";
      }
    }

    // m values into the ring from position at, in at most two runs.
    function ringWrite(ring, at, x, m) {
      var first = Math.min(m, DRY_SIZE - at);
      for (var i = 0; i < first; i++) ring[at + i] = x[i];
      for (; i < m; i++) ring[i - first] = x[i];
    }

    // m values out of the ring from position at (already wrapped).
    function ringRead(ring, at, x, m) {
      var first = Math.min(m, DRY_SIZE - at);
      for (var i = 0; i < first; i++) x[i] = ring[at + i];
      for (; i < m; i++) x[i] = ring[i - first];
    }

    function zeros(a) {
      for (var i = 0; i < a.length; i++) a[i] = 0;
    }

    // The frame: input cleaning, chunks of at most 128 samples, dry alignment, latency changes
    // behind a fade, MIX/OUTPUT/BYPASS glides, the output check, the fault path and the meter
    // messages. A subclass passes its settings' declarations and supplies `run` and hooks:
    // start(), reset(), latencyFor(), changed(p), run(l, r, n), reportExtra(out) (or report()
    // returning members), afterOutput(l, r, n), onSet(k, v), onMessage(d) (or message(d)).
    class VantrelProcessor extends AudioWorkletProcessor {
      constructor(decls, options) {
        super(options);
        var all = {};
        var names = Object.keys(decls || {});
        for (var i = 0; i < names.length; i++) all[names[i]] = declare(names[i], decls[names[i]]);
        all.mix = declare("mix", { min: 0, max: 100, def: 100 });
        all.out = declare("out", { min: -48, max: 48, def: 0 });
        all.bypass = declare("bypass", { def: false });
        this.decls = all;
        this.names = Object.keys(all);
        this.p = {};
        for (i = 0; i < this.names.length; i++) this.p[this.names[i]] = all[this.names[i]].def;

        this.sampleRate = sampleRate;
        this.host = { bpm: 120, hasBpm: false, playing: false, ppq: 0, hasPosition: false, timeSigNumerator: 4, timeSigDenominator: 4 };
        this.dryL = new Float64Array(CHUNK);
        this.dryR = new Float64Array(CHUNK);
        this.keyL = new Float64Array(CHUNK);
        this.keyR = new Float64Array(CHUNK);
        this.hasSide = false;
        this.appliedLatency = 0;
        this.ready = false;

        this._wetL = new Float64Array(CHUNK);
        this._wetR = new Float64Array(CHUNK);
        this._outL = new Float64Array(CHUNK);
        this._outR = new Float64Array(CHUNK);
        this._silence = new Float32Array(CHUNK);
        this._lineL = new Float32Array(DRY_SIZE);
        this._lineR = new Float32Array(DRY_SIZE);
        this._dryWrite = 0;
        this._prepared = false;
        this._ran = false;
        this._mixNow = 1;
        this._gainNow = 1;
        this.bypassNow = 0;
        this._fade = 1;
        this._waitSamples = 0;
        this._glideLength = 0;
        this._glideK = 0;
        this._broken = false;

        this._inPk = 0;
        this._outPk = 0;
        this._span = 0;
        this._faults = 0;
        this._overruns = 0;
        this._load = 0;
        this._busyMs = 0;
        this._audioSeconds = 0;
        this._meter = { type: "meter", inPk: 0, outPk: 0, latency: 0, load: 0, overruns: 0, span: 0 };

        var self = this;
        this.port.onmessage = function (e) {
          self._receive(e && e.data);
        };
      }

      // Hooks (the subclass overrides what it needs).
      start() {}
      reset() {}
      latencyFor() {
        return 0;
      }
      run() {}

      // The frame's state is made on first use, so the subclass's constructor has run by then.
      _prepare() {
        if (this._prepared) return;
        this._prepared = true;
        this.start();
        this.reset();
      }

      _receive(d) {
        try {
          this._prepare();
          var type = d && typeof d === "object" ? d.type : "";
          if (type === "state") this._state(d.state);
          else if (type === "host") this._song(d);
          else if (type === "set" && typeof this.onSet === "function") this.onSet(String(d.k), d.v);
          else if (typeof this.onMessage === "function") this.onMessage(d);
          else if (typeof this.message === "function") this.message(d);
        } catch (e) {
          this._fault(e);
        }
      }

      _state(s) {
        if (s && typeof s === "object") {
          for (var i = 0; i < this.names.length; i++) {
            var name = this.names[i];
            if (!(name in s)) continue;
            var v = accept(this.decls[name], s[name]);
            if (v !== undefined) this.p[name] = v;
          }
        }
        if (!this.ready) {
          this._mixNow = this._mixTarget();
          this._gainNow = this._gainTarget();
          this.bypassNow = this._bypassTarget();
          this.ready = true;
        }
        if (typeof this.changed === "function") this.changed(this.p);
      }

      _song(d) {
        var h = this.host;
        if (d.bpm === null) h.hasBpm = false;
        else if (typeof d.bpm === "number" && d.bpm > 1 && d.bpm < 2000) {
          h.bpm = d.bpm;
          h.hasBpm = true;
        }
        if (d.playing === true || d.playing === false) h.playing = d.playing;
        if (d.ppq === null) h.hasPosition = false;
        else if (typeof d.ppq === "number" && isFinite(d.ppq)) {
          h.ppq = d.ppq;
          h.hasPosition = true;
        }
      }

      _mixTarget() {
        return this.p.mix / 100;
      }
      _gainTarget() {
        return Math.pow(10, this.p.out / 20);
      }
      _bypassTarget() {
        return this.p.bypass ? 1 : 0;
      }

      _fault(e) {
        if (this._faults < COUNT_TOP) this._faults++;
        try {
          this.reset();
        } catch (ignored) {
          // A reset that fails leaves the engine as it is; the next fault tries again.
        }
        zeros(this._lineL);
        zeros(this._lineR);
        if (!isFinite(this._mixNow)) this._mixNow = 1;
        if (!isFinite(this._gainNow)) this._gainNow = 1;
        if (!isFinite(this.bypassNow)) this.bypassNow = 0;
        if (this._faults <= FAULT_MESSAGES) this.port.postMessage({ type: "fault", message: text(e) });
      }

      process(inputs, outputs) {
        var out = outputs && outputs[0];
        if (!out || out.length === 0 || !out[0]) return true;
        var n = out[0].length;
        if (n === 0) return true;
        var began = Date.now();

        var input = inputs && inputs[0];
        var inL = input && input.length > 0 ? input[0] : null;
        var inR = input && input.length > 1 ? input[1] : inL;
        var side = inputs && inputs[1];
        var sideL = side && side.length > 0 ? side[0] : null;
        var sideR = side && side.length > 1 ? side[1] : sideL;
        var outL = out[0];
        var outR = out.length > 1 ? out[1] : null;

        this._broken = false;
        try {
          this._prepare();
          for (var off = 0; off < n; off += CHUNK) {
            var m = Math.min(CHUNK, n - off);
            this._chunk(inL, inR, sideL, sideR, outL, outR, off, m);
            var h = this.host;
            if (h.playing && h.hasPosition) h.ppq += ((m / this.sampleRate) * h.bpm) / 60;
          }
          if (this._broken) this._fault("output was not a number");
        } catch (e) {
          // The block goes out as its cleaned input, so the sound carries on through a fault.
          for (var i = 0; i < n; i++) {
            outL[i] = inL ? clean(inL[i]) : 0;
            if (outR) outR[i] = inR ? clean(inR[i]) : 0;
          }
          this._fault(e);
        }

        this._measure(n, Date.now() - began);
        this._span = Math.min(this._span + n, COUNT_TOP);
        if (this._span >= METER_SPAN) this._pushMeter();
        return true;
      }

      // Busy time against audio time over at least a second; an overrun is a block that took
      // at least its own duration (whole milliseconds, rounded up) plus one.
      _measure(n, busyMs) {
        var ms = (n / this.sampleRate) * 1000;
        if (busyMs >= Math.ceil(ms) + 1 && this._overruns < COUNT_TOP) this._overruns++;
        this._busyMs += busyMs;
        this._audioSeconds += n / this.sampleRate;
        if (this._audioSeconds >= 1) {
          this._load = this._busyMs / 1000 / this._audioSeconds;
          this._busyMs = 0;
          this._audioSeconds = 0;
        }
      }

      _pushMeter() {
        if (this.ready) {
          var o = this._meter;
          o.inPk = this._inPk;
          o.outPk = this._outPk;
          o.latency = this.appliedLatency;
          o.load = this._load;
          o.overruns = this._overruns;
          o.span = this._span;
          try {
            if (typeof this.reportExtra === "function") this.reportExtra(o);
            if (typeof this.report === "function") {
              var extra = this.report();
              if (extra && typeof extra === "object") {
                for (var k in extra) if (!(k in FRAME_KEYS)) o[k] = extra[k];
              }
            }
          } catch (e) {
            this._fault(e);
          }
          this.port.postMessage(o);
        }
        this._inPk = 0;
        this._outPk = 0;
        this._span = 0;
      }

      _chunk(inL, inR, sideL, sideR, outL, outR, off, m) {
        var i;
        var keyL = this.keyL;
        var keyR = this.keyR;
        this.hasSide = sideL !== null;
        if (this.hasSide) {
          for (i = 0; i < m; i++) {
            keyL[i] = clean(sideL[off + i]);
            keyR[i] = clean(sideR[off + i]);
          }
        } else {
          for (i = 0; i < m; i++) keyL[i] = keyR[i] = 0;
        }

        var wetL = this._wetL;
        var wetR = this._wetR;
        var src = inL || this._silence;
        var srcR = inR || this._silence;
        var peak = this._inPk;
        for (i = 0; i < m; i++) {
          var l = clean(src[off + i]);
          var r = clean(srcR[off + i]);
          wetL[i] = l;
          wetR[i] = r;
          var al = Math.abs(l);
          var ar = Math.abs(r);
          if (al > peak) peak = al;
          if (ar > peak) peak = ar;
        }
        this._inPk = peak;

        var f0 = this._fade;
        var f1 = this._stepLatency(m);

        // Write before read, so a latency of 0 gives the present sample.
        var lineL = this._lineL;
        var lineR = this._lineR;
        var w = this._dryWrite;
        var lat = this.appliedLatency;
        var dryL = this.dryL;
        var dryR = this.dryR;
        ringWrite(lineL, w, wetL, m);
        ringWrite(lineR, w, wetR, m);
        var at = (w - lat) & DRY_MASK;
        ringRead(lineL, at, dryL, m);
        ringRead(lineR, at, dryR, m);
        this._dryWrite = (w + m) & DRY_MASK;

        this.run(wetL, wetR, m);

        this._updateGlideCoefficient(m);
        this._mix(wetL, wetR, m, f0, f1);

        var oL = this._outL;
        var oR = this._outR;
        var outPeak = this._outPk;
        var broken = false;
        for (i = 0; i < m; i++) {
          var a = oL[i];
          var b = oR[i];
          if (!(Math.abs(a) < 1e9) || !(Math.abs(b) < 1e9)) {
            a = b = 0;
            broken = true;
          }
          a = Math.fround(a);
          b = Math.fround(b);
          outL[off + i] = a;
          if (outR) outR[off + i] = b;
          a = Math.abs(a);
          b = Math.abs(b);
          if (a > outPeak) outPeak = a;
          if (b > outPeak) outPeak = b;
        }
        this._outPk = outPeak;
        if (broken) this._broken = true;

        if (typeof this.afterOutput === "function") this.afterOutput(outL, outR || outL, m, off);
      }

      // The four phases of a latency change: steady, fading down, waiting silent while the new
      // delay refills, fading up. Returns the fade at the end of the chunk.
      _stepLatency(m) {
        var want = Math.round(Number(this.latencyFor()));
        want = want === want ? Math.min(Math.max(want, 0), MAX_LATENCY) : 0;
        var step = m / (0.01 * this.sampleRate);
        var f0 = this._fade;
        var f1;
        if (this._waitSamples > 0) this._waitSamples -= m;
        if (want === this.appliedLatency && this._waitSamples <= 0) {
          f1 = Math.min(f0 + step, 1);
        } else {
          f1 = Math.max(f0 - step, 0);
          if (want !== this.appliedLatency && (f0 === 0 || !this._ran)) {
            this.appliedLatency = want;
            this._waitSamples = this._ran ? want : 0;
            this.reset();
            zeros(this._lineL);
            zeros(this._lineR);
            f1 = this._ran ? 0 : 1;
          }
        }
        this._fade = f1;
        this._ran = true;
        return f1;
      }

      // Kept in `_glideK`, not returned: a number returned from a call is boxed on the heap.
      _updateGlideCoefficient(m) {
        if (m !== this._glideLength) {
          this._glideLength = m;
          this._glideK = 1 - Math.exp(-m / (0.02 * this.sampleRate));
        }
      }

      // Moves MIX, OUTPUT and BYPASS one chunk on, then blends dry and wet with those and the
      // fade moves across the chunk, each interpolated from its old value to its new one. The
      // glides are worked out here, in one body, since a number passed to or returned from a call
      // is boxed on the heap, and this runs every chunk.
      _mix(wetL, wetR, m, f0, f1) {
        var p = this.p;
        var k = this._glideK;
        var m0 = this._mixNow;
        var g0 = this._gainNow;
        var b0 = this.bypassNow;
        var mixTo = p.mix / 100;
        var gainTo = Math.pow(10, p.out / 20);
        var bypassTo = p.bypass ? 1 : 0;
        var m1 = m0 + (mixTo - m0) * k;
        var g1 = g0 + (gainTo - g0) * k;
        var b1 = b0 + (bypassTo - b0) * k;
        this._mixNow = Math.abs(mixTo - m1) < GLIDE_SNAP ? mixTo : m1;
        this._gainNow = Math.abs(gainTo - g1) < GLIDE_SNAP ? gainTo : g1;
        this.bypassNow = Math.abs(bypassTo - b1) < GLIDE_SNAP ? bypassTo : b1;

        var dryL = this.dryL;
        var dryR = this.dryR;
        var oL = this._outL;
        var oR = this._outR;
        var dm = this._mixNow - m0;
        var dg = this._gainNow - g0;
        var db = this.bypassNow - b0;
        var df = f1 - f0;
        var i, b, w, g, u, s;
        if (dm === 0 && dg === 0 && db === 0 && df === 0) {
          b = b0;
          w = m0 * (1 - b);
          g = g0 + (1 - g0) * b;
          s = f0 * f0 * (3 - 2 * f0);
          for (i = 0; i < m; i++) {
            oL[i] = (dryL[i] + (wetL[i] - dryL[i]) * w) * g * s;
            oR[i] = (dryR[i] + (wetR[i] - dryR[i]) * w) * g * s;
          }
          return;
        }
        for (i = 0; i < m; i++) {
          var t = (i + 1) / m;
          b = b0 + db * t;
          w = (m0 + dm * t) * (1 - b);
          g = g0 + dg * t;
          g = g + (1 - g) * b;
          u = f0 + df * t;
          s = u * u * (3 - 2 * u);
          oL[i] = (dryL[i] + (wetL[i] - dryL[i]) * w) * g * s;
          oR[i] = (dryR[i] + (wetR[i] - dryR[i]) * w) * g * s;
        }
      }
    }

    // Members of the meter message that belong to the frame; a processor's report() cannot replace them.
    var FRAME_KEYS = { type: 1, inPk: 1, outPk: 1, latency: 1, load: 1, overruns: 1, span: 1 };

    return { VantrelProcessor: VantrelProcessor, biquad: biquad, filt: filt, flush: flush, clean: clean };
  }

  return {
    frame: frame, // the frame function; its source text goes into the processor module
  };
})();
