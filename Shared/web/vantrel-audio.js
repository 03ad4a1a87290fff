// The browser preview's sound: hangs `Vantrel.preview` (the audio graph, the test sounds and
// the foot's controls) and `Vantrel.sounds` (seeded and unseeded test sounds) on the namespace.
var Vantrel = (function (V) {
  "use strict";

  var TWO_PI = 6.283185307179586;
  var RATE_MIN = 8000;
  var RATE_MAX = 192000;
  var MONITOR_GLIDE = 0.02; // seconds, the monitor gain's time constant
  var LEAD = 0.05; // seconds between asking a buffer to start and its first sample

  function text(e) {
    try {
      return e && typeof e === "object" && "message" in e ? String(e.message) : String(e);
    } catch (ignored) {
      return "unknown error";
    }
  }

  // The seeded generator of the test sounds: state' = low 31 bits of state x 1103515245 + 12345
  // in 64-bit floating point (the product rounded to 53 bits first); a draw is state / (2^30 - 1) - 1.
  function random(seed) {
    var state = Number(seed) || 0;
    return function () {
      state = (state * 1103515245 + 12345) % 2147483648;
      return state / 1073741823 - 1;
    };
  }

  // Monitor gain of the slider value v (dB): silence at or below -60, else v in dB up to 0 dB.
  function monitorGain(v) {
    v = Number(v);
    if (!(v > -60)) return 0;
    return Math.pow(10, Math.min(v, 0) / 20);
  }

  // The address's `rate` when it lies in 8000 ... 192000, else null (the device's rate).
  function queryRate(search) {
    var raw = null;
    try {
      raw = new URLSearchParams(search || "").get("rate");
    } catch (e) {
      return null;
    }
    if (raw === null || raw === "") return null;
    var r = Number(raw);
    return r >= RATE_MIN && r <= RATE_MAX ? r : null;
  }

  // "Noisy drum take · 48.0 kHz"
  function statusText(label, rate) {
    return label + " \u00b7 " + (rate / 1000).toFixed(1) + " kHz";
  }

  function stereo(ctx, length) {
    return ctx.createBuffer(2, Math.max(1, length), ctx.sampleRate);
  }

  // 8 s of pink noise, each channel its own (unseeded), each at an RMS of -18 dB.
  function pinkNoise(ctx) {
    var rate = ctx.sampleRate;
    var buf = stereo(ctx, Math.round(8 * rate));
    var target = Math.pow(10, -18 / 20);
    for (var c = 0; c < 2; c++) {
      var x = buf.getChannelData(c);
      var b0 = 0,
        b1 = 0,
        b2 = 0,
        b3 = 0,
        b4 = 0,
        b5 = 0,
        b6 = 0;
      var sum = 0;
      for (var i = 0; i < x.length; i++) {
        var w = Math.random() * 2 - 1;
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.969 * b2 + w * 0.153852;
        b3 = 0.8665 * b3 + w * 0.3104856;
        b4 = 0.55 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.016898;
        var v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        x[i] = v;
        sum += x[i] * x[i];
      }
      var rms = Math.sqrt(sum / x.length);
      var k = rms > 0 ? target / rms : 0;
      for (i = 0; i < x.length; i++) x[i] *= k;
    }
    return buf;
  }

  // Adds voice(t) for `seconds` from `beat` (in beats of `beatSeconds`), left x min(1, 1 - pan),
  // right x min(1, 1 + pan); past the end it wraps round (wrap) or is cut.
  function addHit(l, r, rate, beatSeconds, beat, seconds, pan, voice, wrap) {
    var length = l.length;
    var start = Math.round(beat * beatSeconds * rate);
    var count = Math.round(seconds * rate);
    var gl = Math.min(1, 1 - pan);
    var gr = Math.min(1, 1 + pan);
    for (var i = 0; i < count; i++) {
      var at = start + i;
      if (at >= length) {
        if (!wrap) return;
        at %= length;
      }
      var v = voice(i / rate);
      // Each voice's sample is rounded to the buffer's precision before it adds, as the
      // plug-in's take is made.
      l[at] += Math.fround(v * gl);
      r[at] += Math.fround(v * gr);
    }
  }

  // Two bars at 104 bpm: kick, snare, hats and bass, seeded (7), peaking at 0.7.
  function drumLoop(ctx) {
    var rate = ctx.sampleRate;
    var beat = 60 / 104;
    var buf = stereo(ctx, Math.round(8 * beat * rate));
    var l = buf.getChannelData(0);
    var r = buf.getChannelData(1);
    var draw = random(7);
    var add = function (b, d, pan, voice) {
      addHit(l, r, rate, beat, b, d, pan, voice, false);
    };

    [0, 1.5, 2, 4, 5.5, 6, 6.75].forEach(function (b) {
      add(b, 0.6, 0, function (t) {
        var v = Math.sin(TWO_PI * (45 * t + 3.6 * (1 - Math.exp(-t / 0.03)))) * Math.exp(-t / 0.2) * 0.95;
        return t < 0.004 ? v + 0.3 * draw() : v;
      });
    });
    var snare = function (level) {
      return function (t) {
        return level * (0.5 * draw() * Math.exp(-t / 0.085) + 0.4 * Math.sin(TWO_PI * 190 * t) * Math.exp(-t / 0.05));
      };
    };
    [1, 3, 5, 7].forEach(function (b) {
      add(b, 0.4, 0.1, snare(1));
    });
    add(7.5, 0.3, -0.1, snare(0.5));
    var previous = 0; // shared by every hat
    for (var h = 0; h < 16; h++) {
      var level = h % 2 === 1 ? 0.2 : 0.11;
      add(h / 2, 0.15, h % 2 === 1 ? 0.35 : -0.35, hat(level));
    }
    function hat(lv) {
      return function (t) {
        var d = draw();
        var v = d - previous;
        previous = d;
        return v * lv * Math.exp(-t / 0.028);
      };
    }
    var noteLength = 2 * beat - 0.02;
    [55, 55, 65.41, 49].forEach(function (f, k) {
      add(2 * k, noteLength, 0, function (t) {
        var tone = Math.sin(TWO_PI * f * t) + 0.3 * Math.sin(2 * TWO_PI * f * t) + 0.12 * Math.sin(3 * TWO_PI * f * t);
        return tone * 0.3 * Math.min(1, t / 0.006) * (0.45 + 0.55 * Math.exp(-t / 0.25)) * Math.min(1, (noteLength - t) / 0.02);
      });
    });

    var peak = 0;
    for (var i = 0; i < l.length; i++) peak = Math.max(peak, Math.abs(l[i]), Math.abs(r[i]));
    var k = peak > 0 ? 0.7 / peak : 1;
    for (i = 0; i < l.length; i++) {
      l[i] *= k;
      r[i] *= k;
    }
    return buf;
  }

  // A drum take with hiss and mains hum between the hits (what a gate is for): eight beats of
  // 0.6 s, seeded (4242), hits wrapping round the end; the plug-in's renderer makes the same samples.
  function noisyDrumTake(ctx) {
    var rate = ctx.sampleRate;
    var beat = 0.6;
    var buf = stereo(ctx, Math.round(8 * beat * rate));
    var l = buf.getChannelData(0);
    var r = buf.getChannelData(1);
    var draw = random(4242);
    var add = function (b, d, pan, voice) {
      addHit(l, r, rate, beat, b, d, pan, voice, true);
    };

    [0, 2.5, 4, 5.5].forEach(function (b) {
      add(b, 0.9, 0, function (t) {
        return Math.sin(TWO_PI * (48 * t + 3.4 * (1 - Math.exp(-t / 0.03)))) * Math.exp(-t / 0.16) * Math.min(1, t / 0.0006);
      });
    });
    var s = 0; // one smoothed noise shared by every snare
    [1, 3, 5].forEach(function (b) {
      add(b, 0.6, 0.08, function (t) {
        s += 0.6 * (draw() - s);
        return 0.9 * (0.6 * s * Math.exp(-t / 0.09) + 0.5 * Math.sin(TWO_PI * 185 * t) * Math.exp(-t / 0.06)) * Math.min(1, t / 0.0005);
      });
    });
    [
      [7, 165, -0.3],
      [7.33, 125, 0],
      [7.66, 92, 0.3],
    ].forEach(function (tom) {
      var f = tom[1];
      add(tom[0], 1.1, tom[2], function (t) {
        return 0.8 * Math.sin(TWO_PI * (f * t + 0.012 * f * (1 - Math.exp(-t / 0.04)))) * Math.exp(-t / 0.22) * Math.min(1, t / 0.0008);
      });
    });

    var peak = 0;
    for (var i = 0; i < l.length; i++) peak = Math.max(peak, Math.abs(l[i]), Math.abs(r[i]));
    var k = peak > 0 ? 0.7 / peak : 1;
    for (i = 0; i < l.length; i++) {
      var hissL = 0.0045 * draw();
      var hissR = 0.0045 * draw();
      var hum = 0.0028 * Math.sin((TWO_PI * 50 * i) / rate);
      l[i] = l[i] * k + hissL + hum;
      r[i] = r[i] * k + hissR + hum;
    }
    return buf;
  }

  // Inside the plug-in: no graph; state goes to onState, other messages to the engine.
  function hostedPreview(o) {
    var a = {
      host: true,
      ctx: { sampleRate: 48000 },
      node: null,
      mon: null,
      src: [],
      playing: false,
      buffers: {},
      onState: null,
      ensure: function () {},
      start: function () {},
      stop: function () {},
      loadFile: function () {},
      post: function (m) {
        if (m && typeof m === "object" && m.type === "state") {
          if (typeof a.onState === "function") a.onState(m.state);
        } else if (m && typeof m === "object" && typeof VTHost !== "undefined" && VTHost && typeof VTHost.msg === "function") {
          VTHost.msg(m);
        }
      },
      feed: function (d) {
        if (typeof o.onMessage === "function") o.onMessage(d);
      },
    };
    setTimeout(function () {
      if (typeof o.onReady === "function") o.onReady(a);
    }, 0);
    return a;
  }

  // One preview's state, shared by the steps below. `a` is what the page holds.
  function newSession(o) {
    var s = {
      o: o,
      els: o.els || {},
      custom: o.custom && typeof o.custom === "object" ? o.custom : {},
      side: null, // gain node feeding the processor's second input
      stream: null, // the live input's media stream
      fileName: "",
      graph: null, // the promise of the graph, made once
      generation: 0, // a newer start or stop makes an older start's late steps void
      a: null,
    };
    s.a = {
      ctx: null,
      node: null,
      mon: null,
      src: [],
      playing: false,
      buffers: {},
      ensure: function () {
        return ensureGraph(s);
      },
      start: function () {
        return startPlaying(s);
      },
      stop: function () {
        stopPlaying(s);
      },
      post: function (message, transfer) {
        post(s, message, transfer);
      },
      loadFile: function (file) {
        return loadFile(s, file);
      },
    };
    return s;
  }

  function say(s, t) {
    if (s.els.status) s.els.status.textContent = t;
  }

  function ensureGraph(s) {
    if (s.graph) return s.graph;
    s.graph = buildGraph(s);
    s.graph.catch(function () {
      s.graph = null; // a later start tries again
    });
    return s.graph;
  }

  // The context, the processor from the page's module text, the side input and the monitor.
  async function buildGraph(s) {
    var o = s.o;
    var a = s.a;
    var rate = queryRate(typeof location !== "undefined" ? location.search : "");
    var options = { latencyHint: "interactive" };
    if (rate !== null) options.sampleRate = rate;
    var ctx = new AudioContext(options);
    try {
      await ctx.audioWorklet.addModule("data:application/javascript;charset=utf-8," + encodeURIComponent(String(o.code || "")));
      var inputs = o.inputs === 2 ? 2 : 1;
      var node = new AudioWorkletNode(ctx, String(o.name), {
        numberOfInputs: inputs,
        numberOfOutputs: 1,
        outputChannelCount: [2],
        channelCount: 2,
        channelCountMode: "explicit",
      });
      if (inputs === 2) {
        s.side = ctx.createGain();
        s.side.connect(node, 0, 1);
      }
      var mon = ctx.createGain();
      mon.gain.value = monitorGain(s.els.monitor ? s.els.monitor.value : -60);
      node.connect(mon);
      mon.connect(ctx.destination);
      node.port.onmessage = function (e) {
        if (typeof o.onMessage === "function") o.onMessage(e.data);
      };
      a.ctx = ctx;
      a.node = node;
      a.mon = mon;
    } catch (e) {
      try {
        ctx.close();
      } catch (ignored) {
        // Closing a context that never ran may fail; it is dropped either way.
      }
      throw e;
    }
    if (typeof o.onReady === "function") o.onReady(a);
    return a;
  }

  function post(s, message, transfer) {
    if (s.a.node) s.a.node.port.postMessage(message, transfer || []);
  }

  // Disconnects and stops every source (one already stopped is fine) and the live input.
  function halt(s) {
    s.a.src.forEach(function (src) {
      try {
        src.disconnect();
      } catch (e) {
        // Already disconnected.
      }
      try {
        if (typeof src.stop === "function") src.stop();
      } catch (e) {
        // Already stopped or never started.
      }
    });
    s.a.src = [];
    if (s.stream) {
      s.stream.getTracks().forEach(function (t) {
        t.stop();
      });
      s.stream = null;
    }
  }

  function setMonitor(s, db) {
    var a = s.a;
    if (s.els.monitor) s.els.monitor.value = String(db);
    if (a.mon) {
      var g = a.mon.gain;
      g.cancelScheduledValues(a.ctx.currentTime);
      g.setValueAtTime(monitorGain(db), a.ctx.currentTime);
    }
  }

  function optionText(s, id) {
    var list = s.els.source && s.els.source.options;
    if (list) for (var i = 0; i < list.length; i++) if (list[i].value === id) return list[i].textContent;
    return id;
  }

  // The main (and side) buffer of a built-in or loaded sound, made once; null when none.
  function soundFor(s, id) {
    var a = s.a;
    var b = a.buffers;
    if (Object.prototype.hasOwnProperty.call(s.custom, id) && typeof s.custom[id] === "function") {
      if (!b[id]) {
        var made = s.custom[id](a.ctx);
        b[id] = made && made.main ? { main: made.main, side: made.side || null } : { main: made, side: null };
      }
      return { main: b[id].main, side: b[id].side, label: optionText(s, id) };
    }
    if (id === "file") return b.file ? { main: b.file, side: null, label: s.fileName } : null;
    if (id === "pink") {
      if (!b.pink) b.pink = pinkNoise(a.ctx);
      return { main: b.pink, side: null, label: "Pink noise" };
    }
    if (!b.loop) b.loop = drumLoop(a.ctx);
    return { main: b.loop, side: null, label: "Drum loop" };
  }

  function looping(s, buffer, into, at) {
    var src = s.a.ctx.createBufferSource();
    src.buffer = buffer;
    src.loop = true;
    src.connect(into, 0, 0);
    src.start(at);
    s.a.src.push(src);
  }

  // The microphone into the processor, monitor muted. Its label, or null when a newer start or
  // stop came while the browser asked for it.
  async function startLiveInput(s, mine) {
    setMonitor(s, -60); // a microphone must not howl through the speakers
    var live = await navigator.mediaDevices.getUserMedia({
      audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
    });
    if (mine !== s.generation) {
      live.getTracks().forEach(function (t) {
        t.stop();
      });
      return null;
    }
    s.stream = live;
    var mic = s.a.ctx.createMediaStreamSource(live);
    mic.connect(s.a.node, 0, 0);
    s.a.src.push(mic);
    return "Live input \u00b7 monitor muted";
  }

  // A sound looping into the processor (and its key into the side input). Its label, or null
  // when the file sound has no file yet (the file chooser opens instead).
  function startSound(s, id) {
    var sound = soundFor(s, id);
    if (!sound) {
      if (s.els.file) s.els.file.click();
      return null;
    }
    var at = s.a.ctx.currentTime + LEAD;
    looping(s, sound.main, s.a.node, at);
    if (sound.side && s.side) looping(s, sound.side, s.side, at);
    return sound.label;
  }

  function showPlaying(s, playing) {
    if (!s.els.play) return;
    s.els.play.textContent = playing ? "Stop" : "Play";
    if (playing) s.els.play.classList.add("on");
    else s.els.play.classList.remove("on");
  }

  async function startPlaying(s) {
    var a = s.a;
    var mine = ++s.generation;
    try {
      await ensureGraph(s);
      await a.ctx.resume();
      if (mine !== s.generation) return;
      halt(s);
      var id = s.els.source ? s.els.source.value : Object.keys(s.custom)[0] || "loop";
      var label = id === "input" ? await startLiveInput(s, mine) : startSound(s, id);
      if (label === null) return;
      if (typeof s.o.tap === "function") s.o.tap(a);
      a.playing = true;
      post(s, { type: "host", playing: true, ppq: 0 });
      showPlaying(s, true);
      say(s, statusText(label, a.ctx.sampleRate));
    } catch (e) {
      if (mine !== s.generation) return;
      stopPlaying(s);
      say(s, "Audio could not start: " + text(e));
    }
  }

  function stopPlaying(s) {
    s.generation++;
    halt(s);
    s.a.playing = false;
    post(s, { type: "host", playing: false });
    showPlaying(s, false);
  }

  async function loadFile(s, file) {
    if (!file) return;
    var name = String(file.name || "");
    say(s, "Reading " + name + "\u2026");
    try {
      await ensureGraph(s);
      var bytes = await file.arrayBuffer();
      var decoded = await s.a.ctx.decodeAudioData(bytes);
      s.a.buffers.file = decoded;
      s.fileName = name;
    } catch (e) {
      say(s, "That file could not be read as audio");
      return;
    }
    if (s.els.source) s.els.source.value = "file";
    await startPlaying(s);
  }

  // The foot's controls: play/stop, the sound menu, the file chooser and the monitor level.
  function wireControls(s) {
    var els = s.els;
    var a = s.a;
    if (els.play) {
      els.play.addEventListener("click", function () {
        if (a.playing) {
          stopPlaying(s);
          say(s, "Audio idle");
        } else {
          startPlaying(s);
        }
      });
    }
    if (els.source) {
      els.source.addEventListener("change", function () {
        if (els.source.value === "file") {
          if (els.file) els.file.click();
        } else if (a.playing) {
          startPlaying(s);
        }
      });
    }
    if (els.file) {
      els.file.addEventListener("change", function () {
        var f = els.file.files && els.file.files[0];
        els.file.value = ""; // the same file can be chosen again
        if (f) loadFile(s, f);
      });
    }
    if (els.monitor) {
      els.monitor.addEventListener("input", function () {
        if (!a.mon) return;
        a.mon.gain.setTargetAtTime(monitorGain(els.monitor.value), a.ctx.currentTime, MONITOR_GLIDE);
      });
    }
  }

  // The preview's sound for a page: in a browser an audio graph around the page's processor,
  // driven by the foot's controls; inside the plug-in a stand-in that hands on messages.
  function preview(o) {
    o = o || {};
    if (typeof VTHost !== "undefined" && VTHost && VTHost.active) return hostedPreview(o);
    var s = newSession(o);
    wireControls(s);
    return s.a;
  }

  V.preview = preview;
  V.sounds = {
    pinkNoise: pinkNoise, // 8 s of pink noise at -18 dB RMS, different every time
    drumLoop: drumLoop, // two bars of drums and bass at 104 bpm, the same every time
    noisyDrumTake: noisyDrumTake, // the gate's test take: drums with hiss and hum, the same every time
    random: random, // the seeded generator the test sounds draw from
  };
  // Pure pieces of the preview, for tests.
  V.previewParts = { monitorGain: monitorGain, queryRate: queryRate, statusText: statusText };
  return V;
})(typeof Vantrel !== "undefined" && Vantrel ? Vantrel : {});
