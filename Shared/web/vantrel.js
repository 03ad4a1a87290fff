// Vantrel: small controls and formatters shared by the series' faces, and the namespace the
// preview sound hangs its own members on.
var Vantrel = (function () {
  "use strict";

  var SVG_NS = "http://www.w3.org/2000/svg";
  // The knob's sweep: 276 degrees, starting 138 degrees left of straight up.
  var SWEEP_START = -138;
  var SWEEP = 276;
  var C = 61; // centre of the 122 x 122 drawing

  function clamp(v, a, b) {
    return v < a ? a : v > b ? b : v;
  }

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }

  function fmtHz(f) {
    f = Number(f);
    if (f >= 1000) return (f / 1000).toFixed(f < 10000 ? 2 : 1) + " kHz";
    return (f < 100 ? f.toFixed(1) : String(Math.round(f))) + " Hz";
  }

  // toFixed throws outside 0..100 digits; a bad count falls back to one decimal.
  function fmtDb(v, d) {
    v = Number(v);
    var digits = typeof d === "number" && isFinite(d) ? clamp(Math.round(d), 0, 20) : 1;
    return (v >= 0 ? "+" : "") + v.toFixed(digits) + " dB";
  }

  // Leading number of typed text: sign, digits with an optional point, spaces, optional "k".
  var NUM_RE = /^([+-]?(?:\d+\.?\d*|\.\d+))\s*(k?)/;

  function parseNum(s) {
    if (s === undefined || s === null) return NaN;
    var m = NUM_RE.exec(String(s).trim().toLowerCase());
    if (!m) return NaN;
    return parseFloat(m[1]) * (m[2] ? 1000 : 1);
  }

  // Angle in degrees (0 straight up, clockwise) of a travel position 0..1.
  function angleAt(p) {
    return SWEEP_START + SWEEP * p;
  }

  function pointAt(deg, r) {
    var a = (deg * Math.PI) / 180;
    return (C + r * Math.sin(a)).toFixed(2) + " " + (C - r * Math.cos(a)).toFixed(2);
  }

  // SVG path of the arc between two travel positions on radius r; "" when they (nearly) meet.
  function arcPath(p0, p1, r) {
    var a = Math.min(p0, p1);
    var b = Math.max(p0, p1);
    if (b - a < 0.0001) return "";
    var large = SWEEP * (b - a) > 180 ? 1 : 0;
    return "M " + pointAt(angleAt(a), r) + " A " + r + " " + r + " 0 " + large + " 1 " + pointAt(angleAt(b), r);
  }

  // Travel mapping of a range: position 0..1 from a value and back; "log" needs 0 < min < max.
  function travel(min, max, skew) {
    var log = skew === "log" && min > 0 && max > min;
    var span = max - min;
    return {
      pos: function (v) {
        if (log) return Math.log(v / min) / Math.log(max / min);
        return span ? (v - min) / span : 0;
      },
      value: function (p) {
        return log ? min * Math.pow(max / min, p) : min + span * p;
      },
    };
  }

  function svg(tag, attrs) {
    var e = document.createElementNS(SVG_NS, tag);
    for (var k in attrs) e.setAttribute(k, String(attrs[k]));
    return e;
  }

  function knobDrawing() {
    var s = svg("svg", { viewBox: "0 0 122 122", "aria-hidden": "true" });
    for (var i = 0; i <= 20; i++) {
      var deg = angleAt(i / 20);
      var r0 = i % 2 ? 56 : 54;
      var a = (deg * Math.PI) / 180;
      s.appendChild(
        svg("line", {
          x1: (C + r0 * Math.sin(a)).toFixed(2),
          y1: (C - r0 * Math.cos(a)).toFixed(2),
          x2: (C + 60 * Math.sin(a)).toFixed(2),
          y2: (C - 60 * Math.cos(a)).toFixed(2),
          stroke: "#8e9499",
          "stroke-width": 1,
          opacity: 0.75,
        }),
      );
    }
    var arc = { fill: "none", "stroke-linecap": "round" };
    s.appendChild(svg("path", Object.assign({ d: arcPath(0, 1, 50), stroke: "#d6b66d30", "stroke-width": 1.5 }, arc)));
    var value = svg("path", Object.assign({ d: "", stroke: "#d6b66d", "stroke-width": 2.5 }, arc));
    s.appendChild(value);
    return { svg: s, value: value };
  }

  function finite(v) {
    return typeof v === "number" && isFinite(v);
  }

  function knob(o) {
    o = o || {};
    var min = finite(o.min) ? o.min : 0;
    var max = finite(o.max) && o.max > min ? o.max : min + 1;
    var map = travel(min, max, o.skew);
    var format =
      typeof o.format === "function"
        ? o.format
        : function (v) {
            return String(Math.round(v * 100) / 100);
          };
    var onInput = typeof o.onInput === "function" ? o.onInput : function () {};
    var start = clamp(finite(o.value) ? o.value : finite(o.def) ? o.def : min, min, max);
    var originPos = finite(o.origin) ? clamp(map.pos(clamp(o.origin, min, max)), 0, 1) : 0;
    var value = start;
    var enabled = true;
    var entry = null;

    var box = el("div", "knobBox");
    var wrap = el("div", "knobWrap");
    var drawing = knobDrawing();
    var cap = el("div", "knob");
    var marker = el("div", "marker");
    var valueText = el("div", "value");
    var labelText = el("div", "label", o.label || "");
    cap.tabIndex = 0;
    cap.setAttribute("role", "slider");
    cap.setAttribute("aria-label", o.label || "");
    cap.setAttribute("aria-valuemin", String(min));
    cap.setAttribute("aria-valuemax", String(max));
    cap.appendChild(marker);
    wrap.appendChild(drawing.svg);
    wrap.appendChild(cap);
    box.appendChild(wrap);
    box.appendChild(valueText);
    box.appendChild(labelText);

    function pos() {
      return clamp(map.pos(value), 0, 1);
    }

    function paint() {
      var p = pos();
      var text = format(value);
      marker.style.transform = "translateX(-50%) rotate(" + angleAt(p) + "deg)";
      drawing.value.setAttribute("d", arcPath(originPos, p, 50));
      if (!entry) valueText.textContent = text;
      cap.setAttribute("aria-valuenow", String(value));
      cap.setAttribute("aria-valuetext", text);
    }

    function set(nv, fire) {
      if (typeof nv !== "number" || nv !== nv) return;
      nv = clamp(nv, min, max);
      if (nv === value && !fire) return paint();
      value = nv;
      paint();
      if (fire) onInput(value);
    }

    function nudge(dp) {
      set(map.value(clamp(pos() + dp, 0, 1)), true);
    }

    // Drag rate is taken from the previous move, so Shift rescales only what follows.
    var dragging = false;
    var lastY = 0;
    wrap.addEventListener("pointerdown", function (e) {
      if (!enabled) return;
      dragging = true;
      lastY = e.clientY;
      try {
        wrap.setPointerCapture(e.pointerId);
      } catch (err) {
        /* pointer already gone */
      }
      cap.focus();
      e.preventDefault();
    });
    wrap.addEventListener("pointermove", function (e) {
      if (!dragging) return;
      var dy = lastY - e.clientY;
      lastY = e.clientY;
      if (dy) nudge((dy / 190) * (e.shiftKey ? 0.15 : 1));
    });
    function endDrag(e) {
      if (!dragging) return;
      dragging = false;
      try {
        wrap.releasePointerCapture(e.pointerId);
      } catch (err) {
        /* not captured */
      }
    }
    wrap.addEventListener("pointerup", endDrag);
    wrap.addEventListener("pointercancel", endDrag);
    wrap.addEventListener(
      "wheel",
      function (e) {
        e.preventDefault();
        if (!enabled || !e.deltaY) return; // a sideways scroll, as trackpads send, turns nothing
        var step = e.shiftKey ? 0.002 : 0.012;
        nudge(e.deltaY < 0 ? step : -step);
      },
      { passive: false },
    );
    wrap.addEventListener("dblclick", function () {
      if (enabled) set(finite(o.def) ? o.def : start, true);
    });
    cap.addEventListener("keydown", function (e) {
      var dir = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }[e.key];
      if (!dir || !enabled) return;
      e.preventDefault();
      nudge(dir * (e.shiftKey ? 0.001 : 0.01));
    });

    valueText.addEventListener("click", function () {
      if (entry || !enabled) return;
      var input = el("input");
      input.type = "text";
      input.value = format(value);
      entry = input;
      valueText.textContent = "";
      valueText.appendChild(input);
      input.focus();
      input.select();
      var done = false;
      function finish(commit) {
        if (done) return;
        done = true;
        var n = commit ? parseNum(input.value) : NaN;
        entry = null;
        if (input.parentNode) input.parentNode.removeChild(input);
        if (isFinite(n)) set(n, true);
        else paint();
      }
      input.addEventListener("keydown", function (e) {
        e.stopPropagation();
        if (e.key === "Enter") finish(true);
        else if (e.key === "Escape") finish(false);
      });
      input.addEventListener("keyup", function (e) {
        e.stopPropagation();
      });
      input.addEventListener("keypress", function (e) {
        e.stopPropagation();
      });
      input.addEventListener("blur", function () {
        finish(true);
      });
    });

    function setEnabled(on) {
      enabled = !!on;
      box.classList.toggle("disabled", !enabled);
      cap.setAttribute("aria-disabled", String(!enabled));
    }

    paint();
    return {
      el: box,
      set: set,
      get: function () {
        return value;
      },
      setEnabled: setEnabled,
    };
  }

  // Options are [value, text] pairs (or {value, text} objects).
  function seg(o) {
    o = o || {};
    var onChange = typeof o.onChange === "function" ? o.onChange : function () {};
    var value = o.value;
    var box = el("div", "segBox");
    if (o.label) box.appendChild(el("div", "cap", o.label));
    var row = el("div", "seg");
    box.appendChild(row);
    var buttons = (o.options || []).map(function (opt) {
      var v = Array.isArray(opt) ? opt[0] : opt.value;
      var b = el("button", "", Array.isArray(opt) ? opt[1] : opt.text);
      b.type = "button";
      b.addEventListener("click", function () {
        if (v === value || box.classList.contains("disabled")) return;
        value = v;
        paint();
        onChange(value);
      });
      row.appendChild(b);
      return { v: v, b: b };
    });

    function paint() {
      buttons.forEach(function (x) {
        x.b.classList.toggle("on", x.v === value);
        x.b.setAttribute("aria-pressed", String(x.v === value));
      });
    }

    paint();
    return {
      el: box,
      set: function (v) {
        value = v;
        paint();
      },
      get: function () {
        return value;
      },
      setEnabled: function (on) {
        box.classList.toggle("disabled", !on);
      },
    };
  }

  return {
    clamp: clamp,
    el: el,
    fmtHz: fmtHz,
    fmtDb: fmtDb,
    parseNum: parseNum,
    knob: knob,
    seg: seg,
    // Pure pieces of the knob, for tests: position <-> value mapping and the arc's path.
    travel: travel,
    arcPath: arcPath,
  };
})();
