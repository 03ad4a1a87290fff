// VTLite: the chassis every Lite face shares. Writes the chassis text, builds one control per
// parameter in the label plate, runs the On/Off button, keeps the values and keeps them in step
// with the plug-in through VTHost. Knob layers carry the classes liteWell, liteTrack, liteArc,
// liteCap, liteRing and litePointer, so a product's style sheet can repaint them.
var VTLite = (function () {
  "use strict";

  var SVG_NS = "http://www.w3.org/2000/svg";
  var W = 900;
  var H = 560;
  var HALF_SWEEP = 2.36; // radians either side of straight up
  var ARC_R = 30;
  var MIN_ARC = 0.01; // radians: a shorter value arc is not drawn
  var DRAG_PX = 180; // design pixels of travel for the whole range
  var FINE_DRAG_PX = 700; // the same with Shift held
  var WHEEL_STEP = 0.01;
  var KEY_STEP = 0.02;
  var FINE_KEY_STEP = 0.005;
  var PAGE_STEP = 0.1; // PageUp / PageDown: a tenth of the travel
  var STALE_MS = 1000;
  var PREVIEW_TEXT = "Preview: a sound to hear it with, in the browser";

  var HOST = typeof VTHost !== "undefined" && !!VTHost && !!VTHost.active;

  function clamp(v, a, b) {
    return v < a ? a : v > b ? b : v;
  }

  // 0..1, and 0 for anything that is not a number.
  function unit(t) {
    return t > 0 ? (t < 1 ? t : 1) : 0;
  }

  function finite(x) {
    return typeof x === "number" && isFinite(x);
  }

  function isKnob(spec) {
    return !spec.toggle && !spec.choices;
  }

  function isLog(spec) {
    return !!spec.log && spec.min > 0 && spec.max > spec.min;
  }

  // Travel position (unclamped) of value x.
  function position(spec, x) {
    if (isLog(spec)) return Math.log(x / spec.min) / Math.log(spec.max / spec.min);
    var span = spec.max - spec.min;
    return span ? (x - spec.min) / span : 0;
  }

  // Value at travel position t (clamped to the travel), rounded to the parameter's step.
  function valueAt(spec, t) {
    t = unit(t);
    var x = isLog(spec) ? spec.min * Math.pow(spec.max / spec.min, t) : spec.min + (spec.max - spec.min) * t;
    var step = spec.step;
    if (finite(step) && step > 0) x = parseFloat((Math.round(x / step) * step).toPrecision(12));
    return x;
  }

  // The text a value shows under its knob.
  function display(spec, x) {
    if (typeof spec.fmt === "function") return String(spec.fmt(x));
    return String(Math.round(x * 10) / 10) + (spec.unit ? " " + spec.unit : "");
  }

  function coord(n) {
    var s = n.toFixed(2);
    return s === "-0.00" ? "0.00" : s;
  }

  // Point at angle a (0 straight up, clockwise) on radius r, as "x y".
  function point(r, a) {
    return coord(r * Math.sin(a)) + " " + coord(-r * Math.cos(a));
  }

  // SVG path of the clockwise arc on radius r from angle a0 to a1 (a0 < a1).
  function arcPath(r, a0, a1) {
    var large = a1 - a0 > Math.PI ? 1 : 0;
    return "M " + point(r, a0) + " A " + r + " " + r + " 0 " + large + " 1 " + point(r, a1);
  }

  // What a knob shows for value x: travel t, pointer angle (radians and degrees), value arc path.
  function knobPose(spec, x) {
    var t = unit(position(spec, x));
    var a = -HALF_SWEEP + 2 * HALF_SWEEP * t;
    var origin = spec.bipolar ? 0 : -HALF_SWEEP;
    var lo = Math.min(origin, a);
    var hi = Math.max(origin, a);
    return { t: t, angle: a, deg: (a * 180) / Math.PI, arc: hi - lo < MIN_ARC ? "" : arcPath(ARC_R, lo, hi) };
  }

  // Value after a drag of dy screen pixels upwards from travel position t0, at chassis scale z;
  // fine (Shift) stretches the whole drag so far to 700 design pixels per travel.
  function dragValue(spec, t0, dy, z, fine) {
    return valueAt(spec, t0 + dy / z / (fine ? FINE_DRAG_PX : DRAG_PX));
  }

  // The value a key takes a knob to from x, as sliders answer keys everywhere: arrows step by
  // 2 % of the travel (0.5 % with Shift), PageUp / PageDown by a tenth, Home and End go to the
  // ends. null: the key is not the knob's.
  function keyTarget(spec, x, key, shift) {
    if (key === "Home") return spec.min;
    if (key === "End") return spec.max;
    var step = {
      ArrowUp: KEY_STEP,
      ArrowRight: KEY_STEP,
      ArrowDown: -KEY_STEP,
      ArrowLeft: -KEY_STEP,
      PageUp: PAGE_STEP,
      PageDown: -PAGE_STEP,
    }[key];
    if (!step) return null;
    if (shift && key.indexOf("Arrow") === 0) step = step < 0 ? -FINE_KEY_STEP : FINE_KEY_STEP;
    return valueAt(spec, position(spec, x) + step);
  }

  // A knob's tooltip: what it is, and the way back to where it started.
  function knobTip(spec) {
    return spec.label + " — double-click returns it to its default, " + display(spec, spec.def);
  }

  // A parameter description with its numbers made usable: a knob always has min < max.
  function normalSpec(p) {
    var spec = {};
    for (var k in p) spec[k] = p[k];
    spec.id = String(p.id);
    spec.label = p.label === undefined || p.label === null ? spec.id : String(p.label);
    spec.def = typeof p.def === "boolean" ? (p.def ? 1 : 0) : finite(p.def) ? p.def : 0;
    if (p.choices !== undefined && p.choices !== null) spec.choices = [].concat(p.choices);
    if (isKnob(spec)) {
      spec.min = finite(p.min) ? p.min : 0;
      spec.max = finite(p.max) && p.max > spec.min ? p.max : spec.min + 1;
    }
    return spec;
  }

  // A value the face asks for, limited to what the control can hold; NaN when unusable.
  function limit(spec, x) {
    x = typeof x === "boolean" ? (x ? 1 : 0) : Number(x);
    if (!isFinite(x)) return NaN;
    if (!spec || spec.toggle) return x > 0.5 ? 1 : 0; // a switch, or bypass
    if (spec.choices) return clamp(Math.round(x), 0, Math.max(0, spec.choices.length - 1));
    return clamp(x, spec.min, spec.max);
  }

  function now() {
    return performance.now();
  }

  function hasDom() {
    return typeof document !== "undefined" && !!document;
  }

  function find(selector) {
    return hasDom() ? document.querySelector(selector) : null;
  }

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function svg(tag, attrs) {
    var e = document.createElementNS(SVG_NS, tag);
    for (var k in attrs) e.setAttribute(k, String(attrs[k]));
    return e;
  }

  function chassisText(o) {
    var name = find(".liteName");
    if (name) {
      name.textContent = "";
      name.appendChild(el("b", "", o.name === undefined ? "" : String(o.name)));
      name.appendChild(el("span", "", o.tagline === undefined ? "Lite" : String(o.tagline)));
    }
    var foot = find(".liteFoot");
    if (foot) {
      foot.textContent = "";
      var status = el("span", "", o.preview === undefined ? PREVIEW_TEXT : String(o.preview));
      status.id = "liteStatus";
      foot.appendChild(status);
      var get = el("span", "liteGet", "Get the full version");
      if (o.full !== undefined && o.full !== null) get.title = String(o.full); // an attribute, never markup
      foot.appendChild(get);
    }
    var seal = find(".liteSeal");
    if (seal) seal.textContent = "Lite · Free";
  }

  // The chassis' current scale: its computed zoom (VTHost answers its own fit scale there).
  function zoomOf(app) {
    if (!app || typeof window === "undefined" || !window.getComputedStyle) return 1;
    var z = parseFloat(window.getComputedStyle(app).zoom);
    return z > 0 && isFinite(z) ? z : 1;
  }

  // Start-up in this order: values at defaults, chassis text, controls, On/Off, the plug-in's
  // bridge, the window script, a first paint.
  function init(o) {
    o = o || {};
    var kit = newKit(o);
    if (hasDom()) {
      chassisText(o);
      buildControls(kit);
      wirePower(kit);
    }
    if (HOST) {
      VTHost.attach({
        app: kit.app,
        width: W,
        height: H,
        onState: function (d) {
          follow(kit, d);
        },
      });
    }
    openWindow(kit.app, o);
    paint(kit);

    return {
      v: kit.v,
      set: kit.set,
      meter: meter,
      HOST: HOST,
      waiting: function () {
        return waiting(kit);
      },
      specs: kit.specs,
    };
  }

  // What one face's chassis keeps: its parameters (in plate order and by id), the values, the
  // painters that show them and the time the plug-in's last state arrived.
  function newKit(o) {
    var kit = {
      onChange: typeof o.onChange === "function" ? o.onChange : function () {},
      onState: typeof o.onState === "function" ? o.onState : function () {},
      list: [],
      specs: {},
      v: {},
      painters: [],
      lastState: 0, // the page's start counts as the last arrival until the first one
    };
    [].concat(o.params || []).forEach(function (p) {
      if (!p || p.id === undefined || p.id === null || p.id === "bypass") return;
      var spec = normalSpec(p);
      if (spec.id in kit.specs) return;
      kit.specs[spec.id] = spec;
      kit.list.push(spec);
      kit.v[spec.id] = spec.def;
    });
    kit.v.bypass = 0;
    kit.set = function (id, x) {
      setValue(kit, id, x);
    };
    kit.app = hasDom() ? document.getElementById("app") : null;
    return kit;
  }

  function paint(kit) {
    for (var i = 0; i < kit.painters.length; i++) kit.painters[i]();
  }

  function setValue(kit, id, x) {
    id = String(id);
    if (!(id in kit.v)) return;
    var spec = kit.specs[id];
    x = limit(spec, x);
    if (x !== x || kit.v[id] === x) return;
    kit.v[id] = x;
    if (HOST) VTHost.set(id, spec && spec.toggle ? x === 1 : x);
    paint(kit);
    var onChange = kit.onChange; // a plain call: the page's handler sees no `this`
    onChange(id, x);
  }

  function nudge(kit, spec, dt) {
    kit.set(spec.id, valueAt(spec, position(spec, kit.v[spec.id]) + dt));
  }

  function buildControls(kit) {
    var row = find(".liteControls") || find(".litePlate");
    if (!row) return;
    kit.list.forEach(function (spec) {
      var build = spec.toggle ? buildSwitch : spec.choices ? buildChoice : buildKnob;
      row.appendChild(build(kit, spec));
    });
  }

  function buildKnob(kit, spec) {
    var box = knobBox(spec);
    var drawing = knobDrawing(spec.id);
    box.appendChild(drawing.svg);
    box.appendChild(el("i", "", spec.label));
    var text = el("b", "");
    box.appendChild(text);
    kit.painters.push(function () {
      var x = kit.v[spec.id];
      var pose = knobPose(spec, x);
      var shown = display(spec, x);
      drawing.arc.setAttribute("d", pose.arc);
      drawing.pointer.setAttribute("transform", "rotate(" + coord(pose.deg) + ")");
      text.textContent = shown;
      box.setAttribute("aria-valuenow", String(x));
      box.setAttribute("aria-valuetext", shown);
    });
    wireKnobDrag(kit, spec, box);
    wireKnobSteps(kit, spec, box);
    return box;
  }

  // The focusable slider element, with its name, range and tooltip.
  function knobBox(spec) {
    var box = el("div", "liteKnob");
    box.tabIndex = 0;
    box.setAttribute("role", "slider");
    box.setAttribute("aria-label", spec.label);
    box.setAttribute("aria-valuemin", String(spec.min));
    box.setAttribute("aria-valuemax", String(spec.max));
    box.title = knobTip(spec);
    return box;
  }

  // The knob's layers, bottom to top; the value arc and the pointer are the ones that move.
  function knobDrawing(id) {
    var s = svg("svg", { viewBox: "-40 -40 80 80", width: 74, height: 74, "aria-hidden": "true" });
    var defs = svg("defs", {});
    var grad = svg("radialGradient", { id: "lk_" + id, cx: "35%", cy: "28%", r: "85%" });
    grad.appendChild(svg("stop", { offset: 0, class: "lk0" }));
    grad.appendChild(svg("stop", { offset: 0.5, class: "lk1" }));
    grad.appendChild(svg("stop", { offset: 1, class: "lk2" }));
    defs.appendChild(grad);
    s.appendChild(defs);
    s.appendChild(svg("circle", { class: "liteWell", r: 35 }));
    s.appendChild(svg("path", { class: "liteTrack", d: arcPath(ARC_R, -HALF_SWEEP, HALF_SWEEP) }));
    var arc = svg("path", { class: "liteArc", d: "" });
    s.appendChild(arc);
    s.appendChild(svg("circle", { class: "liteCap", r: 23, fill: "url(#lk_" + id + ")" }));
    s.appendChild(svg("circle", { class: "liteRing", r: 18 }));
    var pointer = svg("line", { class: "litePointer", x1: 0, y1: -8, x2: 0, y2: -20 });
    s.appendChild(pointer);
    return { svg: s, arc: arc, pointer: pointer };
  }

  // The drag is measured from its start, so Shift rescales the whole drag so far. The grab
  // goes out with the first move: a click or double-click opens no empty gesture.
  function wireKnobDrag(kit, spec, box) {
    var id = spec.id;
    var drag = null;
    box.addEventListener("pointerdown", function (e) {
      if (drag || e.button > 0) return;
      try {
        box.setPointerCapture(e.pointerId);
      } catch (err) {
        // The pointer is already gone.
      }
      drag = { pointer: e.pointerId, y0: e.clientY, t0: position(spec, kit.v[id]), grabbed: false };
      box.focus();
      e.preventDefault();
    });
    box.addEventListener("pointermove", function (e) {
      if (!drag || e.pointerId !== drag.pointer) return;
      if (!drag.grabbed) {
        drag.grabbed = true;
        if (HOST) VTHost.grab(id, true);
      }
      kit.set(id, dragValue(spec, drag.t0, drag.y0 - e.clientY, zoomOf(kit.app), e.shiftKey));
    });
    function release(e) {
      if (!drag || e.pointerId !== drag.pointer) return;
      var grabbed = drag.grabbed;
      drag = null;
      try {
        box.releasePointerCapture(e.pointerId);
      } catch (err) {
        // Not captured any more.
      }
      if (grabbed && HOST) VTHost.grab(id, false);
    }
    box.addEventListener("pointerup", release);
    box.addEventListener("pointercancel", release);
    box.addEventListener("lostpointercapture", release);
  }

  // Double-click, wheel and keys: single moves, with no grab around them.
  function wireKnobSteps(kit, spec, box) {
    var id = spec.id;
    box.addEventListener("dblclick", function () {
      kit.set(id, spec.def);
    });
    box.addEventListener(
      "wheel",
      function (e) {
        e.preventDefault();
        if (!e.deltaY) return; // a sideways scroll, as trackpads send, turns nothing
        nudge(kit, spec, e.deltaY < 0 ? WHEEL_STEP : -WHEEL_STEP);
      },
      { passive: false },
    );
    box.addEventListener("keydown", function (e) {
      var to = keyTarget(spec, kit.v[id], e.key, e.shiftKey);
      if (to === null) return;
      e.preventDefault();
      kit.set(id, to);
    });
  }

  function buildSwitch(kit, spec) {
    var id = spec.id;
    var box = el("div", "liteSwitch");
    var btn = el("button", "liteBtn", spec.on === undefined ? "On" : String(spec.on));
    btn.type = "button";
    btn.setAttribute("aria-label", spec.label);
    btn.addEventListener("click", function () {
      kit.set(id, kit.v[id] > 0.5 ? 0 : 1);
    });
    box.appendChild(btn);
    box.appendChild(el("i", "", spec.label));
    kit.painters.push(function () {
      btn.setAttribute("aria-pressed", kit.v[id] > 0.5 ? "true" : "false");
    });
    return box;
  }

  function buildChoice(kit, spec) {
    var id = spec.id;
    var box = el("div", "liteSwitch");
    var menu = el("select", "liteBtn");
    menu.setAttribute("aria-label", spec.label);
    spec.choices.forEach(function (text, i) {
      var opt = el("option", "", String(text));
      opt.value = String(i);
      menu.appendChild(opt);
    });
    menu.addEventListener("change", function () {
      kit.set(id, Number(menu.value));
    });
    box.appendChild(menu);
    box.appendChild(el("i", "", spec.label));
    kit.painters.push(function () {
      if (document.activeElement !== menu) menu.value = String(kit.v[id]);
    });
    return box;
  }

  function wirePower(kit) {
    var power = hasDom() ? document.getElementById("litePower") : null;
    if (!power) return;
    power.addEventListener("click", function () {
      kit.set("bypass", kit.v.bypass > 0.5 ? 0 : 1);
    });
    kit.painters.push(function () {
      var running = !(kit.v.bypass > 0.5);
      power.setAttribute("aria-pressed", running ? "true" : "false");
      power.textContent = running ? "On" : "Off";
    });
  }

  function openWindow(app, o) {
    if (app && typeof VTWindow !== "undefined" && VTWindow && typeof VTWindow.init === "function") {
      VTWindow.init(app, W, H, "vt-" + (o.id === undefined ? "" : String(o.id)));
    }
  }

  // The plug-in's values are the truth: taken as they come (not limited, not sent back),
  // except those the face moved within the last 250 ms.
  function follow(kit, d) {
    kit.lastState = now();
    var v = kit.v;
    var p = d && typeof d.p === "object" && d.p !== null ? d.p : {};
    var changed = [];
    for (var id in v) {
      var x = p[id];
      if (typeof x === "boolean") x = x ? 1 : 0;
      else if (!finite(x)) continue;
      if (x === v[id] || !VTHost.fresh(id)) continue;
      v[id] = x;
      changed.push(id);
    }
    if (changed.length) paint(kit);
    var onChange = kit.onChange;
    var onState = kit.onState;
    changed.forEach(function (id) {
      try {
        onChange(id, v[id]);
      } catch (e) {
        // The page's own onState still runs.
      }
    });
    onState(d);
  }

  function meter(element, t) {
    if (!element || !element.children) return;
    var bar = null;
    for (var i = 0; i < element.children.length && !bar; i++) {
      if (element.children[i].tagName === "I") bar = element.children[i];
    }
    if (!bar) bar = element.appendChild(el("i", ""));
    bar.style.height = unit(t) * 100 + "%";
  }

  function waiting(kit) {
    return HOST && now() - kit.lastState > STALE_MS;
  }

  return {
    HOST: HOST,
    init: init,
    // Pure pieces, for tests and for faces that draw their own controls:
    position: position, // travel position (unclamped) of a value
    valueAt: valueAt, // value at a travel position, clamped and stepped
    dragValue: dragValue, // value after a drag from a start position, at a scale, Shift or not
    display: display, // default display text, or the parameter's own fmt
    arcPath: arcPath, // SVG arc path on radius r between two angles
    knobPose: knobPose, // travel, pointer angle and value arc of a knob at a value
    keyTarget: keyTarget, // the value a key takes a knob to, or null
    knobTip: knobTip, // a knob's tooltip
    limit: limit, // a value the face sets, limited to its control
    HALF_SWEEP: HALF_SWEEP, // the knob's half-sweep in radians
  };
})();
