// VTWindow: a face is designed at one size and scaled only as a whole. Fills the size menu,
// remembers the choice per face and applies it; announces each application with "vtwindow".
var VTWindow = (function () {
  "use strict";

  var SIZES = [
    { value: "0.75", text: "75 %" },
    { value: "0.9", text: "90 %" },
    { value: "1", text: "100 %" },
    { value: "1.1", text: "110 %" },
    { value: "1.25", text: "125 %" },
    { value: "1.5", text: "150 %" },
    { value: "fit", text: "Fit" },
  ];

  var STORE_PREFIX = "vtwin2.";
  var MARGIN = 16;
  var REFIT_MS = 80;

  var CSS = [
    "html:has(body.win),body.win{height:100%}",
    "body.win{margin:0!important;padding:0!important;min-height:100%;overflow:hidden;display:grid;place-items:center}",
    ".app.win{width:var(--w)!important;height:var(--h)!important;max-width:none;flex-grow:0;overflow:hidden!important;margin:0!important}",
    ".vtWinSize{font:inherit;font-size:11px}",
  ];

  function known(mode) {
    for (var i = 0; i < SIZES.length; i++) if (SIZES[i].value === mode) return true;
    return false;
  }

  // A stored or chosen value as a mode: anything not in the table is "1".
  function modeOf(value) {
    return known(value) ? value : "1";
  }

  // The scale for a mode in a window of iw x ih, for a face designed at w x h.
  function scaleFor(mode, iw, ih, w, h) {
    var fit = Math.min(iw / (w + MARGIN), ih / (h + MARGIN));
    fit = fit >= 0.5 ? Math.min(fit, 2) : 0.5; // NaN counts as the floor too
    if (mode === "fit") return fit;
    if (mode === "1" || !known(mode)) return Math.min(1, fit);
    return Number(mode);
  }

  function readStored(key) {
    try {
      return window.localStorage.getItem(STORE_PREFIX + key);
    } catch (e) {
      return null;
    }
  }

  function store(key, mode) {
    try {
      window.localStorage.setItem(STORE_PREFIX + key, mode);
    } catch (e) {
      // Storage off or full: the choice is simply not remembered.
    }
  }

  function injectCss() {
    if (document.getElementById("vtWinCss")) return;
    var style = document.createElement("style");
    style.id = "vtWinCss";
    style.textContent = CSS.join("\n");
    (document.head || document.documentElement).appendChild(style);
  }

  function positive(v, fallback) {
    return typeof v === "number" && isFinite(v) && v > 0 ? v : fallback;
  }

  function init(app, w, h, key, menu) {
    if (!app) return;
    w = positive(w, app.offsetWidth || 1);
    h = positive(h, app.offsetHeight || 1);
    key = String(key);
    injectCss();
    document.body.classList.add("win");
    app.classList.add("win");
    app.style.setProperty("--w", w + "px");
    app.style.setProperty("--h", h + "px");
    var mode = modeOf(readStored(key));
    var busy = false;
    var timer = null;

    function apply() {
      app.style.zoom = String(scaleFor(mode, window.innerWidth, window.innerHeight, w, h));
      busy = true;
      try {
        window.dispatchEvent(new Event("vtwindow"));
        window.dispatchEvent(new Event("resize"));
      } finally {
        busy = false;
      }
    }

    if (menu === undefined) menu = document.getElementById("winSize");
    if (menu) {
      menu.textContent = "";
      SIZES.forEach(function (s) {
        var opt = document.createElement("option");
        opt.value = s.value;
        opt.textContent = s.text;
        menu.appendChild(opt);
      });
      menu.classList.add("vtWinSize");
      menu.value = mode;
      menu.title = "Window size — designed at " + w + " × " + h;
      menu.addEventListener("change", function () {
        mode = modeOf(menu.value);
        store(key, mode);
        apply();
      });
    }

    // Follow the window only where the scale depends on it; a fixed choice stays put.
    window.addEventListener("resize", function () {
      if (busy || (mode !== "fit" && mode !== "1")) return;
      clearTimeout(timer);
      timer = setTimeout(apply, REFIT_MS);
    });

    apply();
  }

  function auto(key, w, h, palette) {
    function run() {
      if (palette && typeof VTFinish === "object" && VTFinish) {
        try {
          VTFinish.init(key, palette, document.getElementById("finish"));
        } catch (e) {
          // A finish that fails to load leaves the page unfinished, not broken.
        }
      }
      var app = document.getElementById("app");
      if (app && !app.classList.contains("win")) init(app, w, h, key);
    }
    // After "load", so a page that builds #app in its own start-up handlers has done so.
    if (document.readyState === "complete") run();
    else window.addEventListener("load", run);
  }

  // <script src="vt-window.js" data-auto="key" data-w="…" data-h="…" data-palette="…">
  if (typeof document !== "undefined" && document.currentScript && document.currentScript.dataset) {
    var ds = document.currentScript.dataset;
    if (ds.auto) auto(ds.auto, positive(Number(ds.w), 1180), positive(Number(ds.h), 760), ds.palette);
  }

  return {
    SIZES: SIZES,
    init: init,
    auto: auto,
    // Pure pieces, for tests: the scale arithmetic and the rule that turns a stored value into a mode.
    scaleFor: scaleFor,
    modeOf: modeOf,
    STORE_PREFIX: STORE_PREFIX,
  };
})();
