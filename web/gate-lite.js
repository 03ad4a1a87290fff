// VTGateLite: the gate face. Hands its three controls to the Lite kit, gathers the engine's
// reports between animation frames, turns them into meters, numbers and the motion of the
// scene, and draws the mist gate on the scene's canvas. The arithmetic is exposed as pure
// members so tests run the shipped text.
var VTGateLite = (function () {
  "use strict";

  var MINUS = "\u2212";
  var DASH = "\u2014";
  var SILENCE_DB = -120;
  var METER_FLOOR_DB = -60;
  var BAR_PX = 92; // a meter's travel: its 96 px less the 2 px margins
  var REPORT_STALE_MS = 500;
  var MAX_PUFFS = 90;
  // The scene is drawn at most about 30 times a second (every other frame of a 60 Hz screen):
  // fog and flicker look the same, and a software-rendered canvas costs half as much.
  var SCENE_MS = 1000 / 30 - 4;
  // At rest a frame about 12 times a second; the timer is set that much short of it, since the
  // animation frame it asks for comes up to one refresh later.
  var REST_MS = 1000 / 12;
  var FRAME_SLACK_MS = 12;
  // Shown again, the meters and the portcullis move on by at most this much of the time away.
  var CATCH_UP_MS = 3000;
  var MAX_RATIO = 2.5;
  // Fog layers' pixels per CSS pixel: the fog is soft, and its cost is its pixel count.
  var YARD_RES = 0.5;
  var MIST_RES = 0.25;
  var SMOOTH_RATIO = 1.25; // up to this pixel ratio the fog layers are scaled up smoothly in one step
  var SANS = "Montserrat, -apple-system, sans-serif";
  var FONT_SMALL = "600 8.5px " + SANS;
  var FONT_VALUE = "500 9px " + SANS;
  var FONT_BIG = "300 19px " + SANS;

  // Settings the Lite keeps fixed; only the browser's own engine is told them. Twin of the
  // plug-in's Lite mapping, held to it by tests/face/settings-twins.test.js.
  var FIXED = {
    attack: 0.1,
    hold: 60,
    hyst: 4,
    mix: 100,
    out: 0,
    ratio: 2,
    knee: 6,
    look: 2,
    keyhp: 20,
    keylp: 20000,
    link: 100,
    mode: "gate",
    ext: false,
    listen: false,
  };

  // ---- Displays ----

  function clamp(v, a, b) {
    return v < a ? a : v > b ? b : v;
  }

  // x with `places` decimals, a true minus sign for negatives, never "-0.0".
  function signed(x, places) {
    var s = Number(x).toFixed(places);
    if (s.charAt(0) !== "-") return s;
    return /[1-9]/.test(s) ? MINUS + s.slice(1) : s.slice(1);
  }

  function fmtThreshold(x) {
    return signed(x, 1) + " dB";
  }

  function fmtRange(x) {
    return signed(x, 1) + " dB";
  }

  function fmtRelease(x) {
    if (!(x >= 10)) return signed(x, 1) + " ms";
    if (x < 1000) return Math.round(x) + " ms";
    return signed(x / 1000, 2) + " s";
  }

  // The three knobs, in plate order. Twin of the plug-in's Lite settings: ranges and defaults
  // are held to the engine's table by tests/face/settings-twins.test.js.
  var KNOBS = [
    { id: "threshold", label: "Threshold", min: -80, max: 0, def: -26, fmt: fmtThreshold },
    { id: "range", label: "Range", min: 0, max: 80, def: 40, fmt: fmtRange },
    { id: "release", label: "Release", min: 5, max: 4000, def: 180, log: true, fmt: fmtRelease },
  ];

  // A meter's number: a dash at or below the meter's floor.
  function fmtMeter(db) {
    return db > METER_FLOOR_DB ? signed(db, 1) : DASH;
  }

  // The Shut number: the reduction as a negative level; tiny reductions read as none.
  function fmtShut(red, active) {
    if (!active) return DASH;
    return red > 0.05 ? MINUS + red.toFixed(1) : "0.0";
  }

  // The engraved line under "Open"/"Shut".
  function fmtEngraved(red, active, bypassed) {
    if (!active) return "no sound";
    return red > 0.05 && !bypassed ? MINUS + red.toFixed(1) + " dB" : "0.0 dB";
  }

  // ---- Levels ----

  function levelDb(v) {
    return v > 1e-6 ? 20 * Math.log10(v) : SILENCE_DB;
  }

  // Share of a -60 ... 0 dB meter.
  function meterShare(db) {
    return clamp((db - METER_FLOOR_DB) / -METER_FLOOR_DB, 0, 1) || 0;
  }

  // A bar's CSS height for a share of the meter.
  function barHeight(share) {
    return (clamp(share, 0, 1) * BAR_PX || 0).toFixed(1) + "px";
  }

  // ---- Live data gathered between two frames ----

  function peak(x) {
    return typeof x === "number" && isFinite(x) ? x : 0;
  }

  function reduction(x) {
    return x > 0 ? (x < 120 ? x : 120) : 0;
  }

  function accumulator() {
    var acc = {
      inPk: 0,
      outPk: 0,
      key: 0,
      red: -1,
      open: 0,
      n: 0,
      last: -Infinity,
      // Takes one report; answers whether it was one.
      feed: function (d, now) {
        if (!d || typeof d !== "object" || d.type !== "meter") return false;
        acc.inPk = Math.max(acc.inPk, peak(d.inPk));
        acc.outPk = Math.max(acc.outPk, peak(d.outPk));
        acc.key = Math.max(acc.key, peak(d.key));
        acc.red = Math.max(acc.red, (reduction(d.red) + reduction(d.redMin)) / 2);
        acc.open = d.open === true || (typeof d.open === "number" && d.open > 0.5) ? 1 : 0;
        acc.n++;
        acc.last = now;
        return true;
      },
      empty: function () {
        acc.inPk = acc.outPk = acc.key = 0;
        acc.red = -1;
        acc.n = 0;
      },
    };
    return acc;
  }

  // ---- Per-frame motion ----

  function shown() {
    var q = SILENCE_DB;
    return { inDb: q, outDb: q, hIn: q, hOut: q, red: 0, key: q, lift: 0, open: 0 };
  }

  // Where a shut portcullis rests: fully down at 80 dB of range, partly up for less.
  function shutAt(range) {
    return 0.6 * Math.pow(1 - Math.min(Math.max(range, 0) / 80, 1), 2.5);
  }

  // How open the gate is for a shown reduction.
  function openness(red, range) {
    if (!(range >= 0.5)) return 1;
    return clamp(1 - red / range, 0, 1);
  }

  function liftTarget(act, range, bypassed) {
    if (bypassed) return 1;
    var rest = shutAt(range);
    return rest + (1 - rest) * act;
  }

  // The lift after dt seconds of moving towards its target: quick up, slower down.
  function liftStep(lift, target, dt) {
    var rate = target > lift ? 16 : 7;
    return lift + (target - lift) * Math.min(1, dt * rate);
  }

  function fall(shownDb, newDb, perSecond, dt) {
    return newDb > shownDb ? newDb : Math.max(newDb, shownDb - perSecond * dt);
  }

  // One frame: takes what `acc` gathered (and empties it) into the shown state `s`.
  function motion(s, acc, dt, active, range, bypassed) {
    dt = clamp(dt, 0, 0.1) || 0;
    var got = active && acc.n > 0;
    var inL = SILENCE_DB;
    var outL = SILENCE_DB;
    var keyL = SILENCE_DB;
    if (got) {
      inL = levelDb(acc.inPk);
      outL = levelDb(acc.outPk);
      keyL = levelDb(acc.key);
      s.red = acc.red;
    } else if (!active) {
      s.red = range; // silence: as shut as the range lets it be
    }
    acc.empty();
    s.inDb = fall(s.inDb, inL, 30, dt);
    s.outDb = fall(s.outDb, outL, 30, dt);
    s.hIn = Math.max(s.inDb, s.hIn - 8 * dt);
    s.hOut = Math.max(s.outDb, s.hOut - 8 * dt);
    s.key = fall(s.key, keyL, 40, dt);
    var act = openness(s.red, range);
    s.lift = liftStep(s.lift, liftTarget(act, range, bypassed), dt);
    s.open = act;
    return s;
  }

  // What the plate shows for a shown state, written into `out`.
  function readout(s, active, out) {
    out = out || {};
    out.inH = barHeight(meterShare(s.hIn));
    out.outH = barHeight(meterShare(s.hOut));
    out.grH = barHeight(active ? s.red / 80 : 0);
    out.nIn = fmtMeter(s.hIn);
    out.nOut = fmtMeter(s.hOut);
    out.nGr = fmtShut(s.red, active);
    return out;
  }

  // The settings message for the browser's engine.
  function settings(v) {
    var state = {};
    for (var k in FIXED) state[k] = FIXED[k];
    state.threshold = v.threshold;
    state.range = v.range;
    state.release = v.release;
    state.bypass = v.bypass > 0.5;
    return { type: "state", state: state };
  }

  // ---- The scene's arithmetic ----

  // 32-bit linear congruential generator: each draw in 0 ... 1.
  function lcg(seed) {
    var s = seed >>> 0;
    return function () {
      s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
      return s / 4294967296;
    };
  }

  function geometry(W, H) {
    var AW = 104;
    var RISE = 74;
    var TOPY = 54;
    var RING = 22;
    var GY = Math.round(H - 36);
    var CX = Math.round(W / 2);
    return {
      W: W,
      H: H,
      GY: GY,
      CX: CX,
      AW: AW,
      RISE: RISE,
      TOPY: TOPY,
      SY: TOPY + RISE,
      RING: RING,
      KX: Math.round(CX + AW + RING + 150),
      Y0: 52,
      Y1: GY - 26,
      TDX: AW + RING + 54, // torches stand this far either side of the centre
      TY: 104,
      ratio: 1,
    };
  }

  // The key groove's height for a level: 0 dB at the top, -80 dB at the bottom.
  function grooveY(g, db) {
    var c = clamp(db, -80, 0);
    if (c !== c) c = -80;
    return g.Y1 - ((c + 80) / 80) * (g.Y1 - g.Y0);
  }

  function courtyardPuffs() {
    var r = lcg(9);
    var list = [];
    for (var i = 0; i < 26; i++) {
      list.push({ u: r(), v: r(), radius: 26 + 30 * r(), phase: 6.283 * r(), speed: 0.2 + 0.5 * r() });
    }
    return list;
  }

  // The fog that pours out under the portcullis: a fixed pool, `n` of it alive, oldest first.
  function fog() {
    var pool = [];
    for (var i = 0; i < MAX_PUFFS; i++) pool.push({ x: 0, y: 0, vx: 0, vy: 0, r: 0, age: 0, life: 0 });
    var f = { pool: pool, n: 0, owed: 0 };

    // Makes the puffs owed for dt seconds; `rnd` gives uniform numbers.
    f.emit = function (g, dt, active, open, keyT, bottom, rnd) {
      var gap = Math.max(0, g.GY - bottom - 2);
      if (active || open > 0.02) {
        f.owed += dt * open * (6 + 34 * (active ? keyT : 0.2)) * Math.min(1, gap / 18);
      }
      while (f.owed >= 1 && f.n < MAX_PUFFS) {
        var p = pool[f.n++];
        p.x = g.CX + (g.AW - 10) * (2 * rnd() - 1);
        p.y = g.GY - 4 - rnd() * Math.min(gap, 30);
        p.vx = 0.35 * (p.x - g.CX) + 12 * (rnd() - 0.5);
        p.vy = 3 + 6 * rnd();
        p.r = 14 + 10 * rnd();
        p.age = 0;
        p.life = 3 + 2.5 * rnd();
        f.owed -= 1;
      }
      if (f.owed > 1) f.owed = 1;
    };

    // Moves every puff dt seconds on and drops the spent ones, keeping the order.
    f.drift = function (dt) {
      var slowY = Math.exp(-0.6 * dt);
      var slowX = Math.exp(-0.15 * dt);
      var kept = 0;
      for (var i = 0; i < f.n; i++) {
        var p = pool[i];
        p.age += dt;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        p.vy *= slowY;
        p.vx *= slowX;
        p.r += 14 * dt;
        if (p.age > p.life) continue;
        if (kept !== i) {
          pool[i] = pool[kept];
          pool[kept] = p;
        }
        kept++;
      }
      f.n = kept;
    };
    return f;
  }

  // A fog layer worked out in numbers rather than drawn: puffs of one colour, each fading
  // evenly from its centre to its rim (a radial gradient to transparent), laid over each
  // other. `keep` holds, per pixel, how much of what lies behind still shows; x0..x1, y0..y1
  // bound the pixels that any puff touched. Coordinates are in the layer's pixels.
  function fogField(w, h) {
    var keep = new Float32Array(w * h);
    var f = { w: w, h: h, keep: keep, x0: w, y0: h, x1: 0, y1: 0 };
    f.clear = function () {
      keep.fill(1);
      f.x0 = w;
      f.y0 = h;
      f.x1 = 0;
      f.y1 = 0;
    };
    // One puff centred (cx, cy) with radii rx, ry and strength a at its centre.
    f.add = function (cx, cy, rx, ry, a) {
      if (!(a > 0 && rx > 0 && ry > 0)) return;
      var xa = Math.max(0, Math.floor(cx - rx));
      var xb = Math.min(w, Math.ceil(cx + rx));
      var ya = Math.max(0, Math.floor(cy - ry));
      var yb = Math.min(h, Math.ceil(cy + ry));
      if (xa >= xb || ya >= yb) return;
      f.x0 = Math.min(f.x0, xa);
      f.x1 = Math.max(f.x1, xb);
      f.y0 = Math.min(f.y0, ya);
      f.y1 = Math.max(f.y1, yb);
      var ix = 1 / rx;
      var iy = 1 / ry;
      for (var y = ya; y < yb; y++) {
        var dy = (y + 0.5 - cy) * iy;
        var dy2 = dy * dy;
        if (dy2 >= 1) continue;
        for (var x = xa, i = y * w + xa; x < xb; x++, i++) {
          var dx = (x + 0.5 - cx) * ix;
          var d2 = dx * dx + dy2;
          if (d2 < 1) keep[i] *= 1 - a * (1 - Math.sqrt(d2));
        }
      }
    };
    // Writes the layer's opacity into the alpha bytes of RGBA pixels (w x h).
    f.alphaInto = function (data) {
      for (var i = 0, j = 3; i < keep.length; i++, j += 4) data[j] = 255 * (1 - keep[i]);
    };
    return f;
  }

  // How strongly a puff shows at its place and age.
  function puffAlpha(p, W, H) {
    var a = Math.max(0, Math.sin((Math.PI * p.age) / p.life));
    a *= Math.max(0, Math.min(1, Math.min(p.x, W - p.x) / 90));
    a *= Math.max(0, Math.min(1, (H - p.y) / 16));
    return 0.13 * a;
  }

  // ---- Drawing ----

  function rgb(r, g, b) {
    return "rgb(" + r + "," + g + "," + b + ")";
  }

  function roundedRect(c, x, y, w, h, r) {
    c.beginPath();
    c.moveTo(x + r, y);
    c.arcTo(x + w, y, x + w, y + h, r);
    c.arcTo(x + w, y + h, x, y + h, r);
    c.arcTo(x, y + h, x, y, r);
    c.arcTo(x, y, x + w, y, r);
    c.closePath();
  }

  function openingPath(c, g) {
    c.beginPath();
    c.moveTo(g.CX - g.AW, g.GY);
    c.lineTo(g.CX - g.AW, g.SY);
    c.ellipse(g.CX, g.SY, g.AW, g.RISE, 0, Math.PI, 2 * Math.PI);
    c.lineTo(g.CX + g.AW, g.GY);
    c.closePath();
  }

  function gradient(grad, stops) {
    for (var i = 0; i < stops.length; i += 2) grad.addColorStop(stops[i], stops[i + 1]);
    return grad;
  }

  function linearY(c, y0, y1, stops) {
    return gradient(c.createLinearGradient(0, y0, 0, y1), stops);
  }

  function line(c, x0, y0, x1, y1) {
    c.moveTo(x0, y0);
    c.lineTo(x1, y1);
  }

  // The static picture: wall, arch, jambs, flagstones, groove and torch brackets. The draws
  // from `r` come in a fixed order, so every layout builds the same picture.
  function drawBackground(c, g) {
    var r = lcg(17);
    var W = g.W;
    var H = g.H;
    var GY = g.GY;
    var CX = g.CX;
    var x;
    var y;
    var i;

    // Courses of dressed stone, from the ground line up.
    c.fillStyle = "#1e211f";
    c.fillRect(0, 0, W, GY);
    for (var row = 0; ; row++) {
      y = GY - 21 - 21 * row;
      if (y + 21 <= 0) break;
      for (x = -((row * 37) % 60); x < W;) {
        var w = 46 + Math.round(38 * r());
        var tone = 34 + Math.round(16 * r());
        var warm = Math.round(4 * r());
        c.fillStyle = linearY(c, y + 1, y + 20, [0, rgb(tone + 8 + warm, tone + 9 + warm, tone + 7), 1, rgb(tone - 4, tone - 3, tone - 4)]);
        c.fillRect(x + 1, y + 1, w - 2, 19);
        c.fillStyle = "rgba(255,255,255,.035)";
        c.fillRect(x + 1, y + 1, w - 2, 1);
        x += w;
      }
    }

    // Shading: darker at the top and the foot, and away from the gateway.
    c.fillStyle = linearY(c, 0, GY, [0, "rgba(6,8,8,.35)", 0.5, "rgba(6,8,8,0)", 1, "rgba(6,8,8,.45)"]);
    c.fillRect(0, 0, W, GY);
    c.fillStyle = gradient(c.createRadialGradient(CX, 0.55 * GY, 60, CX, 0.55 * GY, 0.62 * W), [0, "rgba(0,0,0,0)", 1, "rgba(0,0,0,.45)"]);
    c.fillRect(0, 0, W, GY);

    // The ring of wedge stones, keystone proud.
    var at = function (a, rx, ry) {
      return [CX + Math.cos(a) * rx, g.SY + Math.sin(a) * ry];
    };
    c.lineWidth = 1.2;
    c.strokeStyle = "rgba(8,10,9,.7)";
    for (i = 0; i < 13; i++) {
      var key = i === 6;
      var e = key ? 6 : 0;
      var a0 = Math.PI + (i * Math.PI) / 13 + 0.004;
      var a1 = Math.PI + ((i + 1) * Math.PI) / 13 - 0.004;
      var ox = g.AW + g.RING + e;
      var oy = g.RISE + g.RING + e;
      var pts = [at(a0, g.AW, g.RISE), at(a0, ox, oy), at(a1, ox, oy), at(a1, g.AW, g.RISE)];
      var t = 52 + Math.round(12 * r()) + (key ? 10 : 0);
      c.beginPath();
      c.moveTo(pts[0][0], pts[0][1]);
      for (var k = 1; k < 4; k++) c.lineTo(pts[k][0], pts[k][1]);
      c.closePath();
      c.fillStyle = rgb(t, t + 2, t - 1);
      c.fill();
      c.stroke();
    }

    // Jambs: stones 30 px high from the ground up to the springing line.
    [CX - g.AW - g.RING, CX + g.AW].forEach(function (jx) {
      for (var base = GY; base > g.SY; base -= 30) {
        var top = Math.max(g.SY, base - 30);
        var t = 50 + Math.round(12 * r());
        c.fillStyle = rgb(t, t + 2, t - 1);
        c.fillRect(jx + 0.5, top + 0.5, g.RING - 1, base - top - 1);
        c.fillStyle = "rgba(255,255,255,.05)";
        c.fillRect(jx + 0.5, top + 0.5, g.RING - 1, 1);
      }
    });

    // Flagstones with their joints fanning out towards the viewer.
    c.fillStyle = linearY(c, GY, H, [0, "#2a2d2a", 1, "#141614"]);
    c.fillRect(0, GY, W, H - GY);
    c.fillStyle = "rgba(0,0,0,.45)";
    for (i = 0; i < 3; i++) c.fillRect(0, GY + 9 + 10 * i + 2 * i * i, W, 1);
    c.strokeStyle = "rgba(0,0,0,.45)";
    c.lineWidth = 1;
    c.beginPath();
    for (x = -40; x < W + 40; x += 64) line(c, x + 0.02 * (x - CX), GY, x + 0.35 * (x - CX), H);
    c.stroke();
    c.fillStyle = "rgba(0,0,0,.5)";
    c.fillRect(0, GY, W, 2);

    // The key groove and its scale.
    roundedRect(c, g.KX - 6, g.Y0 - 6, 12, g.Y1 - g.Y0 + 12, 6);
    c.fillStyle = "#0b0d0c";
    c.fill();
    roundedRect(c, g.KX - 6.5, g.Y0 - 6.5, 13, g.Y1 - g.Y0 + 13, 6.5);
    c.strokeStyle = "rgba(255,255,255,.08)";
    c.stroke();
    c.strokeStyle = "rgba(203,163,94,.55)";
    c.beginPath();
    for (var db = 0; db >= -80; db -= 20) {
      y = Math.round(grooveY(g, db)) + 0.5;
      line(c, g.KX - 16, y, g.KX - 10, y);
    }
    c.stroke();

    // Torch brackets and cups.
    [-1, 1].forEach(function (sx) {
      var tx = CX + sx * g.TDX;
      var ty = g.TY;
      c.strokeStyle = "#0d0f0e";
      c.lineWidth = 3;
      c.beginPath();
      line(c, tx, ty + 26, tx, ty + 6);
      c.stroke();
      c.lineWidth = 2;
      c.beginPath();
      line(c, tx - 10 * sx, ty + 34, tx, ty + 22);
      c.stroke();
      c.fillStyle = "#121413";
      c.beginPath();
      c.moveTo(tx - 6, ty + 2);
      c.lineTo(tx + 6, ty + 2);
      c.lineTo(tx + 3, ty + 9);
      c.lineTo(tx - 3, ty + 9);
      c.closePath();
      c.fill();
    });
  }

  // Device-pixel rectangle of the CSS box (x0, y0)-(x1, y1): outward, or inward when `inner`.
  function deviceBox(x0, y0, x1, y1, ratio, inner) {
    var lo = inner ? Math.ceil : Math.floor;
    var hi = inner ? Math.floor : Math.ceil;
    var x = lo(x0 * ratio);
    var y = lo(y0 * ratio);
    return { x: x, y: y, w: Math.max(1, hi(x1 * ratio) - x), h: Math.max(1, hi(y1 * ratio) - y) };
  }

  // The courtyard seen through the opening: it never moves, so it is part of the background.
  function drawCourtyard(c, g) {
    var CX = g.CX;
    var AW = g.AW;
    var GY = g.GY;
    c.save();
    openingPath(c, g);
    c.clip();
    c.fillStyle = gradient(c.createRadialGradient(CX, GY - 40, 10, CX, GY - 70, 1.5 * AW), [0, "#5f7f7b", 0.55, "#26393a", 1, "#0d1515"]);
    c.fillRect(CX - AW, g.TOPY, 2 * AW, GY - g.TOPY);
    c.fillStyle = "rgba(10,18,18,.55)";
    c.fillRect(CX - AW, GY - 52, 2 * AW, 52);
    c.fillStyle = "rgba(10,18,18,.45)";
    for (var k = -3; k <= 3; k++) c.fillRect(CX + 30 * k - 7, GY - 64, 14, 12);
    c.restore();
  }

  // The scene's inner shadow (0 10 px 30 px rgba(0,0,0,.55) inside its rounded frame) at the
  // pixel ratio, for drawing over every frame. Where the window repaints the page around a
  // changing canvas, a blurred shadow above it would be blurred anew each time; drawn once
  // here, each frame only copies the bands along the edges where the shadow lies (beyond
  // them it is below one level of 255). Answers those bands in device pixels.
  function drawRimShade(c, W, H, ratio) {
    c.save();
    c.setTransform(ratio, 0, 0, ratio, 0, 0);
    roundedRect(c, 0, 0, W, H, 12);
    c.clip();
    c.shadowColor = "rgba(0,0,0,.55)";
    c.shadowBlur = 30 * ratio;
    c.shadowOffsetY = 10 * ratio;
    c.beginPath();
    c.rect(-200, -200, W + 400, H + 400);
    c.moveTo(12, 0);
    c.arcTo(0, 0, 0, 12, 12);
    c.arcTo(0, H, 12, H, 12);
    c.arcTo(W, H, W, H - 12, 12);
    c.arcTo(W, 0, W - 12, 0, 12);
    c.closePath();
    c.fillStyle = "#000";
    c.fill("evenodd");
    c.restore();
    var top = 48;
    var bottom = 30;
    var side = 40;
    return [
      deviceBox(0, 0, W, top, ratio, false),
      deviceBox(0, H - bottom, W, H, ratio, false),
      deviceBox(0, top, side, H - bottom, ratio, false),
      deviceBox(W - side, top, W, H - bottom, ratio, false),
    ];
  }

  // The scene on its canvas, one layer a method. Software rendering pays for every pixel a
  // gradient or a scaled image covers, so what never moves is drawn once per layout (the
  // background with the courtyard, the arch as an overlay, the portcullis, the rim's shade, the
  // torches' light); the fog, soft by nature, is worked out in small layers at a fraction of the
  // resolution and scaled up once per frame; clips are whole-pixel rectangles, the arch overlay
  // covering what lies outside the opening above its jambs.
  function GateScene(canvas, app) {
    this.canvas = canvas;
    this.app = app;
    // Opaque: the scene covers its canvas whole, and the web view then paints nothing under it.
    this.c = (canvas.getContext && canvas.getContext("2d", { alpha: false })) || null;
    this.pictures = {
      bg: document.createElement("canvas"),
      arch: document.createElement("canvas"),
      rimShade: document.createElement("canvas"),
      grid: document.createElement("canvas"),
      lights: [document.createElement("canvas"), document.createElement("canvas")],
    };
    this.yard = {
      puffs: courtyardPuffs(),
      layer: document.createElement("canvas"),
      mid: document.createElement("canvas"),
      field: null,
      image: null,
    };
    this.mist = { puffs: fog(), layer: document.createElement("canvas"), mid: document.createElement("canvas"), field: null, image: null };
    this.g = null; // geometry and pixel ratio of the last layout
    this.at = null; // device-pixel places: inside (the opening's clip), arch, grid, shade, lights
    this.paints = null;
    this.frames = 0;
    this.notchY = null;
    this.box = null; // the part of the canvas the frame being drawn reports changed (null: all)
    // What the last frame showed, so the next one redraws only what changed.
    this.last = { whole: true, mist: null, groove: "", words: "", gridY: null, fogAmt: null };
    this.texts = { red: NaN, active: null, bypassed: null, engraved: "", thr: NaN, thrText: "" };
  }

  GateScene.prototype.zoom = function () {
    var z = this.app ? parseFloat(this.app.style.zoom) : NaN;
    return z > 0 && isFinite(z) ? z : 1;
  };

  GateScene.prototype.ratioNow = function () {
    var dpr = typeof VTHost !== "undefined" && VTHost.pixelRatio ? VTHost.pixelRatio() : window.devicePixelRatio || 1;
    return Math.min(dpr * this.zoom(), MAX_RATIO);
  };

  // ---- Once per layout ----

  GateScene.prototype.layout = function () {
    var canvas = this.canvas;
    var W = canvas.clientWidth;
    var H = canvas.clientHeight;
    if (!W || !H || !this.c) return false;
    var ratio = this.ratioNow();
    var g = geometry(W, H);
    g.ratio = ratio;
    this.g = g;
    canvas.width = this.pictures.bg.width = Math.round(W * ratio);
    canvas.height = this.pictures.bg.height = Math.round(H * ratio);
    this.at = {
      inside: deviceBox(g.CX - g.AW, g.TOPY, g.CX + g.AW, g.GY, ratio, true),
      arch: deviceBox(g.CX - g.AW, g.TOPY, g.CX + g.AW, g.SY, ratio, false),
      lights: [],
    };
    this.buildBackground();
    this.at.grid = this.buildPortcullis(g.GY - g.TOPY);
    this.last.whole = true;
    var shade = this.pictures.rimShade;
    shade.width = canvas.width;
    shade.height = canvas.height;
    this.at.shade = drawRimShade(shade.getContext("2d"), W, H, ratio);
    this.buildFogLayers();
    this.buildLights();
    var c = this.c;
    this.paints = {
      pile: linearY(c, g.GY - 70, g.GY, [0, "rgba(200,226,220,0)", 1, "rgba(200,226,220,1)"]),
      shadow: linearY(c, g.TOPY, g.TOPY + 34, [0, "rgba(0,0,0,.65)", 1, "rgba(0,0,0,0)"]),
    };
    return true;
  };

  // The background, and the wall and arch over the opening's box with the opening cut out;
  // the courtyard goes into the background after the overlay is taken.
  GateScene.prototype.buildBackground = function () {
    var g = this.g;
    var ratio = g.ratio;
    var bg = this.pictures.bg;
    var arch = this.pictures.arch;
    var box = this.at.arch;
    var b = bg.getContext("2d");
    b.setTransform(ratio, 0, 0, ratio, 0, 0);
    drawBackground(b, g);
    arch.width = box.w;
    arch.height = box.h;
    var a = arch.getContext("2d");
    a.drawImage(bg, box.x, box.y, box.w, box.h, 0, 0, box.w, box.h);
    a.globalCompositeOperation = "destination-out";
    a.setTransform(ratio, 0, 0, ratio, -box.x, -box.y);
    openingPath(a, g);
    a.fill();
    drawCourtyard(b, g);
  };

  // The portcullis with all its bars: it only ever moves up and down, and a bar above the
  // crown lies outside the opening's clip anyway. Placed on whole device pixels, so each frame
  // copies it pixel for pixel.
  GateScene.prototype.buildPortcullis = function (oh) {
    var g = this.g;
    var grid = this.pictures.grid;
    var ratio = g.ratio;
    var x0 = Math.floor((g.CX - g.AW) * ratio);
    var edge = Math.ceil((oh + 20) * ratio);
    grid.width = Math.ceil(2 * g.AW * ratio) + 2;
    grid.height = edge + 1;
    var l = grid.getContext("2d");
    var left = g.CX - g.AW;
    var span = 2 * g.AW;
    var k;
    l.fillStyle = linearY(l, -2, 3, [0, "#4b5250", 1, "#151918"]);
    for (k = 0; k < 7; k++) {
      l.setTransform(ratio, 0, 0, ratio, -x0, edge + ratio * (-14 - 26 * k));
      l.fillRect(left, -2, span, 5);
    }
    l.fillStyle = gradient(l.createLinearGradient(-3, 0, 3, 0), [0, "#1a1e1d", 0.45, "#5c6461", 1, "#141716"]);
    for (k = 0; k < 9; k++) {
      l.setTransform(ratio, 0, 0, ratio, ratio * (left + (span / 9) * (k + 0.5)) - x0, edge);
      l.beginPath();
      l.rect(-3, -(oh + 20), 6, oh + 12);
      l.moveTo(-3, -8);
      l.lineTo(3, -8);
      l.lineTo(0, 0);
      l.closePath();
      l.fill();
    }
    return { x: x0, edge: edge };
  };

  GateScene.prototype.buildFogLayers = function () {
    var g = this.g;
    var yard = this.yard;
    var mist = this.mist;
    yard.layer.width = Math.ceil(2 * g.AW * YARD_RES);
    yard.layer.height = Math.ceil((g.GY - g.TOPY) * YARD_RES);
    mist.layer.width = Math.ceil(g.W * MIST_RES);
    mist.layer.height = Math.ceil((g.H - g.TOPY) * MIST_RES);
    yard.field = fogField(yard.layer.width, yard.layer.height);
    mist.field = fogField(mist.layer.width, mist.layer.height);
    yard.image = tinted(yard.layer, 200, 226, 220);
    mist.image = tinted(mist.layer, 214, 234, 228);
    // Each layer has its own step: one that the frame still shows is never drawn over.
    yard.mid.width = 2 * g.AW + 2;
    yard.mid.height = g.GY - g.TOPY + 2;
    mist.mid.width = Math.ceil(g.W) + 2;
    mist.mid.height = Math.ceil(g.H - g.TOPY) + 2;
  };

  // Each torch's warm light at full strength; a frame dims it by its flicker.
  GateScene.prototype.buildLights = function () {
    var g = this.g;
    var ratio = g.ratio;
    for (var k = 0; k < 2; k++) {
      var tx = g.CX + (k ? 1 : -1) * g.TDX;
      var ty = g.TY;
      var box = deviceBox(tx - 120, ty + 10 - 120, tx + 120, ty + 10 + 120, ratio, false);
      var light = this.pictures.lights[k];
      this.at.lights.push(box);
      light.width = box.w;
      light.height = box.h;
      var l = light.getContext("2d");
      l.setTransform(ratio, 0, 0, ratio, -box.x, -box.y);
      l.fillStyle = gradient(l.createRadialGradient(tx, ty, 2, tx, ty + 10, 120), [0, "rgba(255,170,90,1)", 1, "rgba(255,170,90,0)"]);
      l.beginPath();
      l.arc(tx, ty + 10, 120, 0, 2 * Math.PI);
      l.fill();
    }
  };

  // ---- Every frame ----

  // Whether the scene can be drawn this frame, laid out anew when its size or pixel ratio
  // moved. Asked before the frame touches the page, so reading the size forces no layout.
  GateScene.prototype.prepare = function () {
    var W = this.canvas.clientWidth;
    var H = this.canvas.clientHeight;
    var g = this.g;
    if (!W || !H || !this.c) return false;
    if (!g || W !== g.W || H !== g.H || this.ratioNow() !== g.ratio) return this.layout();
    return true;
  };

  // One frame of the scene, once prepare() said yes. Answers whether anything moved besides
  // the torches and the courtyard's fog.
  // m: {t, dt, active, key, red, lift, open, threshold, bypassed, plateMoved}.
  GateScene.prototype.draw = function (m) {
    var g = this.g;
    var c = this.c;
    var oh = g.GY - g.TOPY;
    var bottom = g.GY - m.lift * (oh - 6);
    var keyT = meterShare(m.key);
    var fogAmt = m.active ? 0.45 + 0.55 * keyT : 0.45;

    // Fog pouring out under the bars: moved and worked out first, so its place is known.
    var puffs = this.mist.puffs;
    puffs.emit(g, m.dt, m.active, m.open, keyT, bottom, Math.random);
    puffs.drift(m.dt);
    var d = this.changes(m, this.mistUpdate());
    // While the plate's meters change too, the web view repaints one rectangle over both, and
    // a canvas change split from it costs more than it saves (measured); only without them
    // does the canvas report no more than the part that changed.
    this.box = m.plateMoved ? null : d;
    var gridY = Math.round(bottom * g.ratio);
    var moved = d.moved || gridY !== this.last.gridY || fogAmt !== this.last.fogAmt;
    this.last.gridY = gridY;
    this.last.fogAmt = fogAmt;

    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = 1;
    c.save();
    c.beginPath();
    c.rect(d.x, d.y, d.w, d.h);
    c.clip();
    if (d.w > 0 && d.h > 0) c.drawImage(this.pictures.bg, d.x, d.y, d.w, d.h, d.x, d.y, d.w, d.h);
    this.drawOpening(m, bottom, fogAmt);
    c.drawImage(this.pictures.arch, this.at.arch.x, this.at.arch.y);
    this.drawMist();
    this.drawTorches(m.t);
    this.drawGroove(m);
    this.drawEngraving(m);
    this.drawRimShade();
    c.restore();
    this.frames++;
    return moved;
  };

  // Everything is drawn again with the next frame: texts drawn before the page's fonts had
  // loaded are in a fallback font, and a part of the scene is otherwise drawn again only when
  // what it shows changes. No cached picture holds text, so none is rebuilt.
  GateScene.prototype.redrawAll = function () {
    this.last.whole = true;
  };

  GateScene.prototype.base = function () {
    this.c.setTransform(this.g.ratio, 0, 0, this.g.ratio, 0, 0);
    this.c.globalAlpha = 1;
  };

  // Through the opening, over the courtyard of the background: its fog, the fog piled against
  // the bars, the portcullis and the shadow in the top of the arch.
  GateScene.prototype.drawOpening = function (m, bottom, fogAmt) {
    var c = this.c;
    var g = this.g;
    var inside = this.at.inside;
    c.save();
    c.beginPath();
    c.rect(inside.x, inside.y, inside.w, inside.h);
    c.clip();
    this.drawYardFog(m.dt, fogAmt);
    this.base();
    c.globalAlpha = 0.32 * fogAmt * (1 - 0.6 * m.open);
    c.fillStyle = this.paints.pile;
    c.fillRect(g.CX - g.AW, g.GY - 70, 2 * g.AW, 70);
    c.globalAlpha = 1;
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.drawImage(this.pictures.grid, this.at.grid.x, Math.round(bottom * g.ratio) - this.at.grid.edge);
    this.base();
    c.fillStyle = this.paints.shadow;
    c.fillRect(g.CX - g.AW, g.TOPY, 2 * g.AW, 34);
    c.restore();
  };

  // A fog layer's pixels (sx, sy, sw, sh) onto the scene, its origin at CSS (ox, oy). Smooth
  // scaling costs by the pixel it covers: on dense screens the layer is smoothed up to one
  // pixel per CSS pixel and then stepped up whole, which soft fog does not show.
  GateScene.prototype.spread = function (layer, mid, res, sx, sy, sw, sh, ox, oy) {
    var c = this.c;
    var ratio = this.g.ratio;
    var k = ratio / res;
    var dx = ox * ratio + sx * k;
    var dy = oy * ratio + sy * k;
    c.setTransform(1, 0, 0, 1, 0, 0);
    if (ratio <= SMOOTH_RATIO) {
      c.drawImage(layer, sx, sy, sw, sh, dx, dy, sw * k, sh * k);
      return;
    }
    var mw = Math.min(mid.width, Math.ceil(sw / res));
    var mh = Math.min(mid.height, Math.ceil(sh / res));
    var mc = mid.getContext("2d");
    mc.clearRect(0, 0, mw, mh);
    mc.drawImage(layer, sx, sy, sw, sh, 0, 0, sw / res, sh / res);
    c.imageSmoothingEnabled = false;
    c.drawImage(mid, 0, 0, mw, mh, dx, dy, mw * ratio, mh * ratio);
    c.imageSmoothingEnabled = true;
  };

  GateScene.prototype.drawYardFog = function (dt, fogAmt) {
    var g = this.g;
    var yard = this.yard;
    var oh = g.GY - g.TOPY;
    var s = YARD_RES;
    yard.field.clear();
    for (var i = 0; i < yard.puffs.length; i++) {
      var p = yard.puffs[i];
      p.phase += dt * p.speed;
      var x = 2 * g.AW * p.u + 14 * Math.sin(p.phase);
      var y = 30 + p.v * (oh - 40) + 6 * Math.cos(0.7 * p.phase);
      yard.field.add(s * x, s * y, s * p.radius, s * p.radius, 0.16 * fogAmt);
    }
    showField(yard.field, yard.image, yard.layer);
    this.spread(yard.layer, yard.mid, s, 0, 0, yard.layer.width, yard.layer.height, g.CX - g.AW, g.TOPY);
  };

  // The emitted fog, newest first, worked out in the layer below the crown. Answers the CSS
  // box it covers, or null.
  GateScene.prototype.mistUpdate = function () {
    var g = this.g;
    var s = MIST_RES;
    var f = this.mist.field;
    var puffs = this.mist.puffs;
    f.clear();
    for (var i = puffs.n - 1; i >= 0; i--) {
      var q = puffs.pool[i];
      var alpha = puffAlpha(q, g.W, g.H);
      if (alpha < 0.004) continue;
      f.add(s * q.x, s * (q.y - g.TOPY), s * 1.6 * q.r, s * 0.55 * q.r, alpha);
    }
    if (f.x1 <= f.x0 || f.y1 <= f.y0) return null;
    return [f.x0 / s, f.y0 / s + g.TOPY, f.x1 / s, f.y1 / s + g.TOPY];
  };

  // Only the used part of the fog's layer is spread.
  GateScene.prototype.drawMist = function () {
    var mist = this.mist;
    var f = mist.field;
    if (f.x1 <= f.x0 || f.y1 <= f.y0) return;
    showField(f, mist.image, mist.layer);
    this.spread(mist.layer, mist.mid, MIST_RES, f.x0, f.y0, f.x1 - f.x0, f.y1 - f.y0, 0, this.g.TOPY);
  };

  GateScene.prototype.drawTorches = function (t) {
    var c = this.c;
    var g = this.g;
    for (var k = 0; k < 2; k++) {
      var tx = g.CX + (k ? 1 : -1) * g.TDX;
      var ty = g.TY;
      var f = 0.85 + 0.15 * Math.sin(9 * t + 2 * k) * Math.sin(5.3 * t + k);
      c.setTransform(1, 0, 0, 1, 0, 0);
      c.globalAlpha = 0.2 * f;
      c.drawImage(this.pictures.lights[k], this.at.lights[k].x, this.at.lights[k].y);
      this.base();
      var h = 15 * f;
      c.fillStyle = linearY(c, ty - h, ty + 2, [0, "rgba(255,214,140,0)", 0.35, "rgba(255,190,100,.85)", 1, "rgba(255,240,200,.95)"]);
      c.beginPath();
      c.moveTo(tx, ty - h);
      c.quadraticCurveTo(tx + 6, ty - 4, tx + 4.5, ty + 1);
      c.quadraticCurveTo(tx, ty + 3.5, tx - 4.5, ty + 1);
      c.quadraticCurveTo(tx - 6, ty - 4, tx, ty - h);
      c.closePath();
      c.fill();
    }
  };

  GateScene.prototype.drawGroove = function (m) {
    var c = this.c;
    var g = this.g;
    var texts = this.texts;
    var KX = g.KX;
    var mistY = m.active ? grooveY(g, m.key) : g.Y1;
    if (mistY < g.Y1 - 0.5) {
      c.fillStyle = linearY(c, mistY, g.Y1, [0, "rgba(214,240,232,.95)", 1, "rgba(120,180,170,.55)"]);
      roundedRect(c, KX - 3, mistY, 6, g.Y1 - mistY, Math.min(3, (g.Y1 - mistY) / 2));
      c.fill();
    }
    var thY = Math.round(grooveY(g, m.threshold)) + 0.5;
    this.notchY = thY;
    c.fillStyle = notchLit(m) ? "#f1d9a0" : "#cba35e";
    c.beginPath();
    c.moveTo(KX + 9, thY);
    c.lineTo(KX + 17, thY - 5);
    c.lineTo(KX + 17, thY + 5);
    c.closePath();
    c.fill();
    if (texts.thr !== m.threshold) {
      texts.thr = m.threshold;
      texts.thrText = signed(m.threshold, 1);
    }
    c.font = FONT_VALUE;
    c.textAlign = "left";
    c.textBaseline = "middle";
    c.fillStyle = "rgba(233,236,230,.85)";
    c.fillText(texts.thrText, KX + 22, thY);
    c.font = FONT_SMALL;
    c.textAlign = "center";
    c.textBaseline = "alphabetic";
    c.fillStyle = "rgba(203,163,94,.85)";
    c.fillText("KEY", KX, g.Y0 - 16);
  };

  GateScene.prototype.engravedText = function (m) {
    var texts = this.texts;
    if (texts.red !== m.red || texts.active !== m.active || texts.bypassed !== m.bypassed) {
      texts.red = m.red;
      texts.active = m.active;
      texts.bypassed = m.bypassed;
      texts.engraved = fmtEngraved(m.red, m.active, m.bypassed);
    }
    return texts.engraved;
  };

  GateScene.prototype.drawEngraving = function (m) {
    var c = this.c;
    var engraved = this.engravedText(m);
    c.textAlign = "left";
    c.textBaseline = "top";
    c.font = FONT_SMALL;
    c.fillStyle = "rgba(203,163,94,.85)";
    c.fillText(m.bypassed ? "THE GATE \u00b7 BYPASSED" : "THE GATE", 22, 18);
    c.font = FONT_BIG;
    c.fillStyle = "#e9ece6";
    c.fillText(m.open > 0.5 || m.bypassed ? "Open" : "Shut", 22, 32);
    c.font = FONT_VALUE;
    c.fillStyle = "rgba(176,183,174,.85)";
    c.fillText(engraved, 22, 58);
  };

  // The rim's inner shadow, copied over the frame only along the edges where it lies, and
  // there only inside the part this frame changes: the web view repaints and copies out
  // whatever a canvas drawing covers, however it is clipped, so bands drawn whole would make
  // the whole canvas count as changed on every frame.
  GateScene.prototype.drawRimShade = function () {
    var c = this.c;
    var shade = this.at.shade;
    var d = this.box || { x: 0, y: 0, w: this.canvas.width, h: this.canvas.height };
    c.setTransform(1, 0, 0, 1, 0, 0);
    for (var i = 0; i < shade.length; i++) {
      var r = shade[i];
      var x = Math.max(r.x, d.x);
      var y = Math.max(r.y, d.y);
      var w = Math.min(r.x + r.w, d.x + d.w) - x;
      var h = Math.min(r.y + r.h, d.y + d.h) - y;
      if (w > 0 && h > 0) c.drawImage(this.pictures.rimShade, x, y, w, h, x, y, w, h);
    }
  };

  // The part of the scene this frame changes, in device pixels: the opening and the torches'
  // light always (fog and flicker), the emitted fog where it is and where it was, the groove
  // and the engraving when what they show changed, everything after a layout. The frame is
  // drawn clipped to it, so a web view that repaints what a canvas changed repaints no more.
  // Its `moved` says whether more than the torches and the courtyard's fog changed.
  GateScene.prototype.changes = function (m, mistBox) {
    var g = this.g;
    var last = this.last;
    var box = [Infinity, Infinity, -Infinity, -Infinity];
    var groove = (m.active ? grooveY(g, m.key).toFixed(2) : "") + (notchLit(m) ? "+" : "-") + m.threshold;
    var words = (m.bypassed ? "B" : "") + (m.open > 0.5 || m.bypassed ? "O" : "S") + this.engravedText(m);
    var moved = last.whole || !!mistBox || !!last.mist || groove !== last.groove || words !== last.words;
    if (last.whole) {
      union(box, 0, 0, g.W, g.H);
      last.whole = false;
    }
    union(box, g.CX - g.AW, g.TOPY, g.CX + g.AW, g.GY);
    union(box, g.CX - g.TDX - 120, g.TY - 110, g.CX + g.TDX + 120, g.TY + 130);
    if (mistBox) union(box, mistBox[0], mistBox[1], mistBox[2], mistBox[3]);
    if (last.mist) union(box, last.mist[0], last.mist[1], last.mist[2], last.mist[3]);
    if (groove !== last.groove) union(box, g.KX - 20, g.Y0 - 30, g.KX + 80, g.Y1 + 8);
    if (words !== last.words) union(box, 0, 0, 280, 80);
    last.mist = mistBox;
    last.groove = groove;
    last.words = words;
    var d = deviceBox(box[0] - 1, box[1] - 1, box[2] + 1, box[3] + 1, g.ratio, false);
    var x1 = Math.min(this.canvas.width, d.x + d.w);
    var y1 = Math.min(this.canvas.height, d.y + d.h);
    d.x = Math.max(0, d.x);
    d.y = Math.max(0, d.y);
    d.w = Math.max(0, x1 - d.x);
    d.h = Math.max(0, y1 - d.y);
    d.moved = moved;
    return d;
  };

  GateScene.prototype.view = function () {
    var g = this.g;
    var l = null;
    if (g) {
      l = {};
      ["W", "H", "ratio", "GY", "CX", "AW", "TOPY", "SY", "KX", "Y0", "Y1"].forEach(function (k) {
        l[k] = g[k];
      });
    }
    return { puffs: this.mist.puffs.n, layout: l, notchY: this.notchY, laidOut: !!g, frames: this.frames };
  };

  // Pixels of one colour for a fog layer; each frame writes only their alpha.
  function tinted(layer, r, gr, b) {
    var image = layer.getContext("2d").createImageData(layer.width, layer.height);
    var d = image.data;
    for (var i = 0; i < d.length; i += 4) {
      d[i] = r;
      d[i + 1] = gr;
      d[i + 2] = b;
    }
    return image;
  }

  function showField(field, image, layer) {
    field.alphaInto(image.data);
    layer.getContext("2d").putImageData(image, 0, 0);
  }

  function notchLit(m) {
    return m.active && m.key > m.threshold;
  }

  function union(box, x0, y0, x1, y1) {
    box[0] = Math.min(box[0], x0);
    box[1] = Math.min(box[1], y0);
    box[2] = Math.max(box[2], x1);
    box[3] = Math.max(box[3], y1);
  }

  // ---- The page ----

  var page = null;

  function el(tag, id, cls, text) {
    var e = document.createElement(tag);
    if (id) e.id = id;
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // The browser preview's controls; what they do belongs to the preview sound.
  function buildPreviewControls() {
    var holder = document.getElementById("liteStatus");
    if (!holder) return null;
    holder.textContent = "";
    var play = el("button", "play", "liteBtn", "Play");
    play.type = "button";
    var source = el("select", "source", "liteBtn");
    source.setAttribute("aria-label", "Preview sound");
    [
      ["take", "Noisy drum take"],
      ["loop", "Drum loop"],
      ["pink", "Pink noise"],
      ["file", "Audio file\u2026"],
    ].forEach(function (o) {
      var opt = el("option", "", "", o[1]);
      opt.value = o[0];
      source.appendChild(opt);
    });
    var status = el("span", "status", "", "Press Play");
    var monitor = el("input", "monitor", "mon");
    monitor.type = "range";
    monitor.min = "-60";
    monitor.max = "0";
    monitor.value = "-10";
    monitor.hidden = true;
    monitor.setAttribute("aria-label", "Monitor level");
    var file = el("input", "audioFile");
    file.type = "file";
    file.accept = "audio/*";
    file.hidden = true;
    [play, source, status, monitor, file].forEach(function (e) {
      holder.appendChild(e);
    });
    return { source: source, play: play, monitor: monitor, status: status, file: file };
  }

  // The processor module for the preview: the frame, the gate's math and the gate, each a
  // function's own source text. Null until the preview's scripts are part of the page.
  function previewCode() {
    var frame = typeof VantrelWorklet !== "undefined" && VantrelWorklet ? VantrelWorklet.frame : null;
    var dsp = typeof VTGateDsp !== "undefined" && VTGateDsp ? VTGateDsp : null;
    if (typeof frame !== "function" || !dsp || typeof dsp.math !== "function" || typeof dsp.gate !== "function") {
      return null;
    }
    return "const B=(" + String(frame) + ")();const M=(" + String(dsp.math) + ")();(" + String(dsp.gate) + ")(B,M);";
  }

  // The chassis face of gate-lite.css (a faint glow over the slab gradient) as a picture. A
  // software-rendered web view repaints what lies under a canvas that changes, gradients
  // included, on every frame; a picture costs it far less. The style sheet's gradients stay
  // until the picture is there, and wherever it cannot be made.
  function paintChassis(app) {
    if (!app || typeof window.getComputedStyle !== "function") return;
    var cv = document.createElement("canvas");
    var l = cv.getContext && cv.getContext("2d");
    if (!l || typeof cv.toBlob !== "function" || typeof URL === "undefined" || !URL.createObjectURL) return;
    var W = 900;
    var H = 560;
    var css = window.getComputedStyle(app);
    var slab = css.getPropertyValue("--lite-slab").trim() || "#121412";
    var slab2 = css.getPropertyValue("--lite-slab2").trim() || "#1b1e1b";
    cv.width = W;
    cv.height = H;
    // linear-gradient(176deg, slab2, slab 55%, slab2): along (sin, -cos) of the angle, as long
    // as the box's extent in that direction.
    var a = (176 * Math.PI) / 180;
    var half = (Math.abs(W * Math.sin(a)) + Math.abs(H * Math.cos(a))) / 2;
    var ux = Math.sin(a) * half;
    var uy = -Math.cos(a) * half;
    l.fillStyle = gradient(l.createLinearGradient(W / 2 - ux, H / 2 - uy, W / 2 + ux, H / 2 + uy), [0, slab2, 0.55, slab, 1, slab2]);
    l.fillRect(0, 0, W, H);
    // radial-gradient(700px 300px at 50% 0%, rgba(168,212,203,.06), transparent 70%)
    l.setTransform(700, 0, 0, 300, W / 2, 0);
    l.fillStyle = gradient(l.createRadialGradient(0, 0, 0, 0, 0, 1), [0, "rgba(168,212,203,.06)", 0.7, "rgba(168,212,203,0)"]);
    l.fillRect(-W / 2 / 700, 0, W / 700, H / 300);
    l.setTransform(1, 0, 0, 1, 0, 0);
    var plate = plateShadow(app, W, H);
    if (plate) l.drawImage(plate, 0, 0);
    cv.toBlob(function (blob) {
      if (!blob) return;
      app.style.background = "url(" + URL.createObjectURL(blob) + ") 0 0 / " + W + "px " + H + "px no-repeat";
      if (plate) app.classList.add("plateShadowDrawn");
    });
  }

  // The plate's drop shadow (0 4px 10px rgba(0,0,0,.4), outside its rounded box only) on a
  // layer of the chassis picture, or null. Blurred by the style sheet, it would be blurred
  // anew whenever a meter on the plate repaints.
  function plateShadow(app, W, H) {
    var box = app.querySelector(".litePlate");
    if (!box || typeof box.getBoundingClientRect !== "function") return null;
    var a = app.getBoundingClientRect();
    var r = box.getBoundingClientRect();
    var k = a.width / W;
    if (!(k > 0) || !(r.width > 0)) return null;
    var x = (r.left - a.left) / k - app.clientLeft;
    var y = (r.top - a.top) / k - app.clientTop;
    var w = r.width / k;
    var h = r.height / k;
    var layer = document.createElement("canvas");
    var c = layer.getContext && layer.getContext("2d");
    if (!c) return null;
    layer.width = W;
    layer.height = H;
    // The box drawn far outside the layer, only its shadow falling inside.
    var away = W + 100;
    c.shadowColor = "rgba(0,0,0,.4)";
    c.shadowBlur = 10;
    c.shadowOffsetX = away;
    c.shadowOffsetY = 4;
    c.fillStyle = "#000";
    roundedRect(c, x - away, y, w, h, 12);
    c.fill();
    c.shadowColor = "rgba(0,0,0,0)";
    c.globalCompositeOperation = "destination-out";
    roundedRect(c, x, y, w, h, 12);
    c.fill();
    return layer;
  }

  // The gate's own preview sound, the noisy drum take, from the preview's test sounds.
  function customSounds() {
    var made = typeof Vantrel !== "undefined" && Vantrel ? Vantrel.sounds : null;
    return made && typeof made.noisyDrumTake === "function" ? { take: made.noisyDrumTake } : {};
  }

  // The page's state between frames, which its steps below share.
  function newPage() {
    return {
      acc: accumulator(),
      s: shown(),
      out: {},
      written: { inH: "", outH: "", grH: "", nIn: "", nOut: "", nGr: "" },
      playing: false,
      preview: null,
      kit: null,
      m: {
        t: 0,
        dt: 0,
        active: false,
        key: SILENCE_DB,
        red: 0,
        lift: 0,
        open: 0,
        threshold: -26,
        bypassed: false,
        plateMoved: false,
      },
      wake: function () {}, // the frame loop's wake, once the loop runs
      art: null,
      bars: null,
      numbers: null,
    };
  }

  // A report that would move a meter, the reduction or the gate's state ends a rest at once.
  function takeReport(p, x) {
    var s = p.s;
    var rose = levelDb(peak(x.inPk)) > s.inDb || levelDb(peak(x.outPk)) > s.outDb || levelDb(peak(x.key)) > s.key;
    var red = (reduction(x.red) + reduction(x.redMin)) / 2;
    p.acc.feed(x, performance.now());
    if (rose || Math.abs(red - s.red) > 0.05) p.wake();
  }

  // A changed value: the next frame shows it, and the browser's own engine is told.
  function pushSettings(p) {
    p.wake();
    if (!p.preview || !p.kit) return;
    try {
      p.preview.post(settings(p.kit.v));
    } catch (e) {
      // The engine is not there yet; it is pushed again once it is ready.
    }
  }

  function takeState(p, d) {
    var x = d && d.x;
    if (!x || typeof x !== "object" || x.type !== "meter") return;
    if ((x.live === true) !== p.playing) p.wake();
    p.playing = x.live === true;
    if (p.playing) takeReport(p, x);
  }

  function startKit(p) {
    p.kit = VTLite.init({
      id: "gate-lite",
      name: "Gate",
      tagline: "Noise gate \u00b7 Lite",
      full: "Vantrel Gate: gate, expander and ducker, external key, key filters, lookahead",
      params: KNOBS,
      onChange: function () {
        pushSettings(p);
      },
      onState: function (d) {
        takeState(p, d);
      },
    });
  }

  // In a browser: the preview's sound and its controls (with ?play it starts by itself).
  function startPreview(p) {
    var els = p.kit.HOST ? null : buildPreviewControls();
    var code = previewCode();
    if (!(els && code && typeof Vantrel !== "undefined" && Vantrel && typeof Vantrel.preview === "function")) return;
    p.preview = Vantrel.preview({
      code: code,
      name: "vantrel-gate",
      els: els,
      custom: customSounds(),
      onReady: function () {
        pushSettings(p);
      },
      onMessage: function (d) {
        if (d && d.type === "fault") els.status.textContent = "Audio engine recovered: " + String(d.message);
        else if (d && typeof d === "object" && d.type === "meter") takeReport(p, d);
      },
    });
    if (typeof URLSearchParams === "function" && new URLSearchParams(location.search).has("play")) {
      setTimeout(function () {
        if (p.preview && typeof p.preview.start === "function") p.preview.start();
      }, 50);
    }
  }

  function barOf(id) {
    var meter = document.getElementById(id);
    if (!meter) return null;
    return meter.querySelector("i") || meter.appendChild(document.createElement("i"));
  }

  // The chassis picture, the scene and the plate's meters, laid out again with the window.
  function startScene(p) {
    var canvas = document.getElementById("scene");
    paintChassis(document.getElementById("app"));
    p.art = canvas ? new GateScene(canvas, document.getElementById("app")) : null;
    p.bars = { inH: barOf("mIn"), outH: barOf("mOut"), grH: barOf("mGr") };
    p.numbers = {
      nIn: document.getElementById("nIn"),
      nOut: document.getElementById("nOut"),
      nGr: document.getElementById("nGr"),
    };
    function relayout() {
      if (p.art) p.art.layout();
      p.wake();
    }
    window.addEventListener("resize", relayout);
    window.addEventListener("vtwindow", relayout);
    relayout();
    redrawWhenFontsLoad(p);
  }

  // Whenever one of the page's fonts finishes loading, the scene is drawn again whole. Each
  // face's own `loaded` promise settles in both engines the face runs in, however late its
  // load comes; WebKitGTK sends no "loadingdone" event and settles `ready` only once.
  function redrawWhenFontsLoad(p) {
    var fonts = document.fonts;
    if (!fonts || typeof fonts.forEach !== "function") return;
    function loaded() {
      if (p.art) p.art.redrawAll();
      p.wake();
    }
    function failed() {
      // The fallback font stays; nothing to draw again.
    }
    fonts.forEach(function (face) {
      if (face.status !== "loaded" && face.loaded && typeof face.loaded.then === "function") face.loaded.then(loaded, failed);
    });
  }

  function isActive(p, now) {
    if (!p.kit.HOST) return !!(p.preview && p.preview.playing);
    return p.playing && now - p.acc.last < REPORT_STALE_MS;
  }

  // Only what changed goes to the page, so a still meter costs no style work. Answers
  // whether anything changed.
  function paintPlate(p) {
    var changed = false;
    var out = p.out;
    var written = p.written;
    readout(p.s, p.m.active, out);
    for (var k in p.bars) {
      if (out[k] !== written[k] && p.bars[k]) p.bars[k].style.height = out[k];
      changed = changed || out[k] !== written[k];
      written[k] = out[k];
    }
    for (k in p.numbers) {
      if (out[k] !== written[k] && p.numbers[k]) p.numbers[k].textContent = out[k];
      changed = changed || out[k] !== written[k];
      written[k] = out[k];
    }
    return changed;
  }

  // The loop runs only while someone can see the face, and at the display's rate only while
  // something besides the torches and the courtyard's fog moves: their flicker is under
  // 2.5 Hz and the fog slow, so at rest a frame every REST_MS shows them the same.
  function FrameLoop(p) {
    this.p = p;
    this.lastTs = null;
    this.lastDrawn = null;
    this.resting = false;
    this.rafId = 0;
    this.timerId = 0;
    this.hiddenAt = null;
    this.onFrame = this.frame.bind(this);
  }

  FrameLoop.prototype.seen = function () {
    if (document.hidden) return false;
    return !(this.p.kit.HOST && VTHost.shown === false);
  };

  FrameLoop.prototype.run = function () {
    var loop = this;
    if (loop.rafId || loop.timerId || !loop.seen()) return;
    if (!loop.resting || loop.lastDrawn === null) {
      loop.rafId = window.requestAnimationFrame(loop.onFrame);
      return;
    }
    loop.timerId = setTimeout(
      function () {
        loop.timerId = 0;
        if (loop.seen()) loop.rafId = window.requestAnimationFrame(loop.onFrame);
      },
      Math.max(0, REST_MS - FRAME_SLACK_MS - (performance.now() - loop.lastDrawn)),
    );
  };

  // Something new to show: the next frame comes at the display's rate.
  FrameLoop.prototype.wake = function () {
    this.resting = false;
    if (this.timerId) clearTimeout(this.timerId);
    this.timerId = 0;
    this.run();
  };

  // Hidden, the loop holds neither a frame nor a timer. Shown again, the shown state first
  // moves on by the time it was away, so the first frame shows where things are now.
  FrameLoop.prototype.visibilityChanged = function () {
    var p = this.p;
    if (!this.seen()) {
      if (this.rafId) window.cancelAnimationFrame(this.rafId);
      if (this.timerId) clearTimeout(this.timerId);
      this.rafId = this.timerId = 0;
      if (this.hiddenAt === null) this.hiddenAt = performance.now();
      return;
    }
    if (this.hiddenAt !== null) {
      var now = performance.now();
      var away = Math.min(now - this.hiddenAt, CATCH_UP_MS);
      this.hiddenAt = null;
      this.lastTs = this.lastDrawn = null;
      var active = isActive(p, now);
      var bypassed = p.kit.v.bypass > 0.5;
      for (var t = 0; t < away; t += 100) motion(p.s, p.acc, 0.1, active, p.kit.v.range, bypassed);
    }
    this.wake();
  };

  FrameLoop.prototype.listen = function () {
    var loop = this;
    function changed() {
      loop.visibilityChanged();
    }
    document.addEventListener("visibilitychange", changed);
    window.addEventListener("vtshown", changed);
  };

  FrameLoop.prototype.frame = function (ts) {
    var p = this.p;
    var m = p.m;
    this.rafId = 0;
    var dt = this.lastTs === null ? 0 : clamp((ts - this.lastTs) / 1000, 0, 0.1) || 0;
    this.lastTs = ts;
    var v = p.kit.v;
    var bypassed = v.bypass > 0.5;
    var due = this.lastDrawn === null || ts - this.lastDrawn >= SCENE_MS;
    var drawable = due && !!p.art && p.art.prepare();
    m.active = isActive(p, performance.now());
    motion(p.s, p.acc, dt, m.active, v.range, bypassed);
    // The plate's meters change with the scene's frames, not every refresh: the reports
    // come 30 times a second, and each change is a repaint of the page.
    var moved = due && paintPlate(p);
    if (!due) {
      this.run();
      return;
    }
    if (drawable) {
      m.t = ts / 1000;
      m.dt = this.lastDrawn === null ? 0 : clamp((ts - this.lastDrawn) / 1000, 0, 0.1) || 0;
      m.key = p.s.key;
      m.red = p.s.red;
      m.lift = p.s.lift;
      m.open = p.s.open;
      m.threshold = v.threshold;
      m.bypassed = bypassed;
      m.plateMoved = moved;
      moved = p.art.draw(m) || moved;
      this.lastDrawn = ts;
      this.resting = !moved;
    } else if (!p.art) {
      this.resting = !moved;
    }
    this.run();
  };

  // A fresh read-only summary of what the page shows.
  function viewOf(p) {
    var a = p.art ? p.art.view() : { puffs: 0, layout: null, notchY: null, laidOut: false, frames: 0 };
    return {
      lift: p.s.lift,
      open: p.s.open,
      red: p.s.red,
      key: p.s.key,
      active: p.m.active,
      puffs: a.puffs,
      layout: a.layout,
      notchY: a.notchY,
      laidOut: a.laidOut,
      frames: a.frames,
    };
  }

  // The page: the kit, the preview's sound, the scene, then the frame loop.
  function start() {
    var p = newPage();
    startKit(p);
    startPreview(p);
    startScene(p);
    var loop = new FrameLoop(p);
    p.wake = function () {
      loop.wake();
    };
    loop.listen();
    loop.run();
    page = {
      view: function () {
        return viewOf(p);
      },
    };
  }

  if (typeof document !== "undefined" && document && typeof VTLite !== "undefined") {
    if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
    else start();
  }

  return {
    // Displays of the three controls, the meters and the Shut number.
    fmt: {
      threshold: fmtThreshold,
      range: fmtRange,
      release: fmtRelease,
      meter: fmtMeter,
      shut: fmtShut,
      engraved: fmtEngraved,
      signed: signed,
    },
    levelDb: levelDb, // dB of a linear peak, -120 for silence
    meterShare: meterShare, // share of the -60 ... 0 dB meter
    barHeight: barHeight, // CSS height of a bar for a share
    accumulator: accumulator, // live data gathered between frames
    shown: shown, // the shown state at start
    motion: motion, // one frame of motion: (shown, accumulator, dt, active, range, bypassed)
    readout: readout, // bar heights and numbers for a shown state
    shutAt: shutAt, // resting lift of a shut portcullis for a range
    openness: openness, // how open the gate is for a shown reduction and range
    liftStep: liftStep, // the lift after moving dt seconds towards a target
    settings: settings, // the browser engine's settings message for a values record
    FIXED: FIXED, // settings the Lite keeps fixed
    KNOBS: KNOBS, // the knobs' descriptions, in plate order
    lcg: lcg, // seeded generator of the scene
    geometry: geometry, // scene geometry for a size in CSS pixels
    grooveY: grooveY, // the key groove's scale
    courtyardPuffs: courtyardPuffs, // the 26 seeded courtyard puffs
    fog: fog, // the emitted fog's pool, emission and drift
    puffAlpha: puffAlpha, // strength of an emitted puff
    fogField: fogField, // a fog layer's opacity worked out from its puffs
    // A fresh read-only summary of what the page shows (null before the page has started).
    view: function () {
      return page ? page.view() : null;
    },
  };
})();
