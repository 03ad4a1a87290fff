// VTHost: the face's side of the plug-in bridge. Sends the face's messages on "vt", takes the
// state objects from "vtState", scales the face to the part of the window that really shows,
// turns the size menu into window-size requests and relabels plug-in formats in the standalone.
var VTHost = (function () {
  "use strict";

  var win = typeof window !== "undefined" ? window : undefined;
  var UI_MAX = 8000;
  var FRESH_MS = 250;

  // Inside the plug-in, for the face's whole life.
  var STYLE_RULES = [
    "body.hosted{background:#050506}",
    "body.hosted.win{display:block!important;position:fixed;left:0;top:0;overflow:hidden;min-height:0;margin:0}",
    "html:has(body.hosted){overflow:hidden;background:#050506}",
    "[data-vthost]{zoom:1!important;justify-self:start!important;margin:0!important}",
    "body.hosted .std{display:none}",
    ".vtHostHide{visibility:hidden!important}",
    "body.hosted #app{border-radius:0!important}",
    "body.hosted #source,body.hosted #play,body.hosted .mon{display:none!important}",
  ];

  // Plug-in format names that faces print; the standalone program shows "Standalone" instead.
  var RELABEL = /VST3(?:\s*·\s*(?:Audio Unit|AU))?|Audio Unit\s*·\s*VST3/g;

  var api = {
    active: !!(win && win.__JUCE__ && win.__JUCE__.backend),
    clip: 1,
    fit: 0,
    px: 0,
    touched: Object.create(null),
    sr: 0,
    started: false,
    // Whether the plug-in's window shows the face: the plug-in says so when its window is
    // unmapped, minimised or hidden by the host while the page lives on. Each change is
    // announced with the window event "vtshown".
    shown: true,
  };

  function now() {
    return performance.now();
  }

  function send(message) {
    try {
      win.__JUCE__.backend.emitEvent("vt", message);
    } catch (e) {
      // No bridge (a plain browser): messages have nowhere to go.
    }
  }

  function set(id, v) {
    if (!api.started) return;
    id = String(id);
    api.touched[id] = now();
    send({ t: "set", id: id, v: v });
  }

  function grab(id, on) {
    send({ t: "grab", id: String(id), v: !!on });
  }

  // The first 8000 characters, never ending on half of a surrogate pair.
  function uiCut(text) {
    var s = text === undefined || text === null ? "" : String(text);
    if (s.length <= UI_MAX) return s;
    var end = UI_MAX;
    var last = s.charCodeAt(end - 1);
    if (last >= 0xd800 && last <= 0xdbff) end--;
    return s.slice(0, end);
  }

  function saveUi(text) {
    if (!api.started) return;
    send({ t: "ui", v: uiCut(text) });
  }

  // Typed arrays and data views become plain arrays, which the bridge's JSON can carry.
  function plain(x) {
    if (!ArrayBuffer.isView(x)) return x;
    var items = typeof x.length === "number" ? x : new Uint8Array(x.buffer, x.byteOffset, x.byteLength);
    var out = new Array(items.length);
    for (var i = 0; i < items.length; i++) out[i] = typeof items[i] === "bigint" ? Number(items[i]) : items[i];
    return out;
  }

  function msgCopy(v) {
    if (v === null || typeof v !== "object") return v;
    if (ArrayBuffer.isView(v)) return plain(v);
    if (Array.isArray(v)) return v.map(plain);
    var copy = {};
    Object.keys(v).forEach(function (k) {
      copy[k] = plain(v[k]);
    });
    return copy;
  }

  function msg(v) {
    send({ t: "msg", v: msgCopy(v) });
  }

  function fresh(id) {
    var t = api.touched[String(id)];
    return typeof t !== "number" || now() - t > FRESH_MS;
  }

  // Text with every plug-in format name replaced by "Standalone".
  function relabelText(s) {
    return s.indexOf("VST3") < 0 ? s : s.replace(RELABEL, "Standalone");
  }

  function relabelNode(node) {
    if (!node) return;
    if (node.nodeType === 3) {
      var next = relabelText(node.data);
      if (next !== node.data) node.data = next;
      return;
    }
    for (var c = node.firstChild; c; c = c.nextSibling) relabelNode(c);
  }

  function startRelabel() {
    var body = document.body;
    if (!body) return;
    relabelNode(body);
    if (typeof MutationObserver !== "function") return;
    new MutationObserver(function (records) {
      records.forEach(function (r) {
        if (r.type === "characterData") relabelNode(r.target);
        else for (var i = 0; i < r.addedNodes.length; i++) relabelNode(r.addedNodes[i]);
      });
    }).observe(body, { subtree: true, childList: true, characterData: true });
  }

  // The scale that fits a w x h face into a window of iw x ih, of which the fraction clip shows.
  function fitScale(iw, ih, clip, w, h) {
    return Math.min((iw * clip) / w, (ih * clip) / h);
  }

  // The size menu's value as a scale: "fit" is 1, so is a missing menu or an unreadable value.
  function menuZoom() {
    var menu = document.getElementById("winSize");
    if (!menu) return 1;
    return zoomOf(menu.value);
  }

  function zoomOf(value) {
    if (value === "fit") return 1;
    var s = value === undefined || value === null ? "" : String(value).trim();
    var n = s === "" ? NaN : Number(s);
    return isFinite(n) ? n : 1;
  }

  // Screen pixels per CSS pixel. A web view that zooms the page by itself (WebKitGTK does
  // for a large font resolution, Xft.dpi 192) keeps devicePixelRatio at 1 while each CSS
  // pixel covers two; the plug-in's width of the web view in screen pixels tells the truth.
  function pixelRatio() {
    var dpr = (win && win.devicePixelRatio) || 1;
    if (!api.active || !(api.px > 0) || !(win.innerWidth > 0)) return dpr;
    var ratio = api.px / win.innerWidth;
    if (!isFinite(ratio) || ratio <= 0.25) return dpr;
    // A web view a pixel off for a moment (while it is placed again) moves nothing.
    return Math.abs(ratio / dpr - 1) < 0.02 ? dpr : Math.round(ratio * 100) / 100;
  }

  // The size menu offers only the sizes that fit the screen the window is on ("Fit" always).
  function offerSizesUpTo(fit) {
    var menu = document.getElementById("winSize");
    if (!menu || !menu.options) return;
    for (var i = 0; i < menu.options.length; i++) {
      var opt = menu.options[i];
      var tooBig = opt.value !== "fit" && zoomOf(opt.value) > fit + 1e-9;
      opt.hidden = tooBig;
      opt.disabled = tooBig;
    }
  }

  function positive(v, fallback) {
    return typeof v === "number" && isFinite(v) && v > 0 ? v : fallback;
  }

  var attached = false;

  // Hosted mode, once, in this order: style, scale, fit, size menu, refits, state stream, "ready".
  function attach(options) {
    if (!api.active || attached) return;
    var o = options || {};
    var app = o.app;
    if (!app || !app.style) return;
    attached = true;
    // The face's root, its designed size (read before the hosted style changes it) and the
    // scale it is shown at.
    var face = {
      app: app,
      width: positive(o.width, app.offsetWidth || 1),
      height: positive(o.height, app.offsetHeight || 1),
      scale: 1,
    };
    var fit = function () {
      fitFace(face);
    };
    addHostedStyle(o.hide);
    takeOverZoom(face);
    followSizeMenu(fit);
    refitOnResize(fit);
    keepBrowserMenuAway();
    listenForState(o, fit);
    fit();
    send({ t: "ready" });
  }

  // Style sheet, body class, hidden elements.
  function addHostedStyle(hide) {
    var style = document.createElement("style");
    style.id = "vtHostCss";
    style.textContent = STYLE_RULES.join("\n");
    (document.head || document.documentElement).appendChild(style);
    document.body.classList.add("hosted");
    [].concat(hide || []).forEach(hideMatches);
  }

  function hideMatches(sel) {
    try {
      var found = document.querySelectorAll(sel);
      for (var i = 0; i < found.length; i++) found[i].classList.add("vtHostHide");
    } catch (e) {
      // An invalid selector hides nothing.
    }
  }

  // The scale is a transform; zoom is pinned so a face's own zoom cannot add to it, and
  // reading the root's zoom answers the real scale for the face's pointer arithmetic.
  function takeOverZoom(face) {
    face.app.style.removeProperty("zoom");
    face.app.setAttribute("data-vthost", "");
    pinInlineZoom(face);
    answerComputedZoom(face);
  }

  function pinInlineZoom(face) {
    try {
      Object.defineProperty(face.app.style, "zoom", {
        configurable: true,
        get: function () {
          return String(face.scale);
        },
        set: function () {},
      });
    } catch (e) {
      // The engine refuses: the [data-vthost] rule still keeps the root unzoomed.
    }
  }

  function answerComputedZoom(face) {
    var realComputed = win.getComputedStyle;
    win.getComputedStyle = function (elt, pseudo) {
      var cs = realComputed.call(win, elt, pseudo);
      if (elt !== face.app) return cs;
      return new Proxy(cs, {
        get: function (target, prop) {
          if (prop === "zoom") return String(face.scale);
          if (prop === "getPropertyValue") {
            return function (name) {
              return name === "zoom" ? String(face.scale) : target.getPropertyValue(name);
            };
          }
          var v = target[prop];
          return typeof v === "function" ? v.bind(target) : v;
        },
      });
    };
  }

  // Fit the face into the visible part of the window.
  function fitFace(face) {
    var vw = win.innerWidth * api.clip;
    var vh = win.innerHeight * api.clip;
    var z = fitScale(win.innerWidth, win.innerHeight, api.clip, face.width, face.height);
    document.body.style.width = vw + "px";
    document.body.style.height = vh + "px";
    if (z > 0.05 && isFinite(z)) {
      face.scale = z;
      face.app.style.transformOrigin = "0 0";
      face.app.style.transform = "scale(" + z + ")";
    }
  }

  // Only a later change of the menu asks the plug-in for a window size.
  function followSizeMenu(fit) {
    var asked = menuZoom();
    win.addEventListener("vtwindow", function () {
      fit();
      var z = menuZoom();
      if (z !== asked) {
        asked = z;
        send({ t: "zoom", v: z });
      }
    });
  }

  // Refit whenever the window or the document changes size.
  function refitOnResize(fit) {
    win.addEventListener("resize", fit);
    if (typeof ResizeObserver === "function") new ResizeObserver(fit).observe(document.documentElement);
  }

  // An instrument panel, not a web page: no browser menu (Back, Reload) anywhere in it.
  function keepBrowserMenuAway() {
    document.addEventListener("contextmenu", function (e) {
      e.preventDefault();
    });
  }

  // The state stream.
  function listenForState(o, fit) {
    var onState = typeof o.onState === "function" ? o.onState : null;
    var onUi = typeof o.onUi === "function" ? o.onUi : null;
    win.__JUCE__.backend.addEventListener("vtState", function (d) {
      if (!d || typeof d !== "object" || Array.isArray(d)) return;
      takeWindowState(d, fit);
      passToFace(d, onState, onUi);
      api.started = true;
    });
  }

  // What a state object says about the window: visible share, sample rate, pixels, sizes that
  // fit, standalone program, shown or not.
  function takeWindowState(d, fit) {
    if (typeof d.clip === "number" && d.clip > 0.2 && d.clip <= 1 && Math.abs(d.clip - api.clip) > 0.004) {
      api.clip = d.clip;
      fit();
    }
    if (typeof d.sr === "number" && isFinite(d.sr) && d.sr > 0) api.sr = d.sr;
    if (typeof d.px === "number" && isFinite(d.px) && d.px >= 0) api.px = d.px;
    if (typeof d.fit === "number" && isFinite(d.fit) && d.fit > 0 && d.fit !== api.fit) {
      api.fit = d.fit;
      offerSizesUpTo(d.fit);
    }
    if (d.standalone === true && !api.standalone) {
      api.standalone = true;
      startRelabel();
    }
    if (typeof d.shown === "boolean" && d.shown !== api.shown) {
      api.shown = d.shown;
      try {
        win.dispatchEvent(new Event("vtshown"));
      } catch (e) {
        /* swallowed */
      }
    }
  }

  // The face must never stop the stream; a failing text handler does not starve onState.
  function passToFace(d, onState, onUi) {
    if (typeof d.ui === "string" && onUi) {
      try {
        onUi(d.ui);
      } catch (e) {
        /* swallowed */
      }
    }
    if (onState) {
      try {
        onState(d);
      } catch (e) {
        /* swallowed */
      }
    }
  }

  // The model of a one-knob face with a character choice and two slots A and B.
  function oneKnob(o) {
    var S = o.S;
    var count = typeof o.count === "number" && o.count >= 1 ? Math.floor(o.count) : 1;
    var sent = {};

    function num(x) {
      if (typeof x === "number") return x;
      if (typeof x === "string" && x.trim() !== "") return Number(x);
      return NaN;
    }

    function clamp(v, a, b) {
      return v < a ? a : v > b ? b : v;
    }

    function values() {
      var c = S.slots[S.slot];
      var v = { amount: c.amt, character: c.preset, bypass: S.bypass };
      var more = o.more ? o.more() : null;
      if (more)
        Object.keys(more).forEach(function (k) {
          v[k] = more[k];
        });
      return v;
    }

    function push() {
      var v = values();
      Object.keys(v).forEach(function (k) {
        if (k in sent && sent[k] === v[k]) return;
        sent[k] = v[k];
        set(k, v[k]);
      });
    }

    function save() {
      var u = { slot: S.slot, slots: S.slots };
      var extra = o.extra ? o.extra() : null;
      if (extra)
        Object.keys(extra).forEach(function (k) {
          u[k] = extra[k];
        });
      saveUi(JSON.stringify(u));
    }

    function onUi(text) {
      var u;
      try {
        u = JSON.parse(text);
      } catch (e) {
        return;
      }
      if (!u || typeof u !== "object") return;
      if (u.slots && typeof u.slots === "object") {
        ["A", "B"].forEach(function (k) {
          var st = u.slots[k];
          var have = S.slots[k];
          if (!st || typeof st !== "object" || !have) return;
          var amt = num(st.amt);
          if (isFinite(amt)) have.amt = clamp(amt, 0, 1);
          var preset = Math.round(num(st.preset));
          if (isFinite(preset)) have.preset = clamp(preset, 0, count - 1);
        });
      }
      if ((u.slot === "A" || u.slot === "B") && S.slots[u.slot]) S.slot = u.slot;
      if (o.restore) o.restore(u);
    }

    function onState(d) {
      var p = d && d.p && typeof d.p === "object" ? d.p : {};
      var c = S.slots[S.slot];
      var changed = !!d && typeof d.ui === "string";
      if (typeof p.amount === "number" && isFinite(p.amount) && fresh("amount") && Math.abs(p.amount - c.amt) > 0.0001) {
        c.amt = clamp(p.amount, 0, 1);
        changed = true;
      }
      if (typeof p.character === "number" && isFinite(p.character) && fresh("character")) {
        var preset = clamp(Math.round(p.character), 0, count - 1);
        if (preset !== c.preset) {
          c.preset = preset;
          changed = true;
        }
      }
      if (typeof p.bypass === "boolean" && fresh("bypass") && p.bypass !== S.bypass) {
        S.bypass = p.bypass;
        changed = true;
      }
      if (o.take && o.take(p, d)) changed = true;
      if (changed) {
        sent = values();
        if (o.paint) o.paint();
      }
    }

    return { push: push, save: save, onUi: onUi, onState: onState };
  }

  api.set = set;
  api.grab = grab;
  api.saveUi = saveUi;
  api.msg = msg;
  api.fresh = fresh;
  api.pixelRatio = pixelRatio;
  api.attach = attach;
  api.oneKnob = oneKnob;
  // Pure pieces, for tests: the relabelling pattern and its use, the fit arithmetic, the menu's scale.
  api.RELABEL = RELABEL;
  api.relabelText = relabelText;
  api.fitScale = fitScale;
  api.zoomOf = zoomOf;
  return api;
})();
