// Drives the bridge the way the face does and reports what came back, through "msg",
// to the test host's engine.
(function () {
  "use strict";
  var backend = window.__JUCE__ && window.__JUCE__.backend;
  var status = document.getElementById("status");
  if (!backend) {
    status.textContent = "no bridge";
    return;
  }

  function send(m) {
    backend.emitEvent("vt", m);
  }
  var storageKey = "vtProbeRun",
    lateKey = "vtProbeLate";
  var storedBefore = null,
    lateBefore = null;
  try {
    storedBefore = window.localStorage.getItem(storageKey);
    lateBefore = window.localStorage.getItem(lateKey);
  } catch (e) {
    storedBefore = "error: " + e;
  }
  var token = String(Date.now());
  try {
    window.localStorage.setItem(storageKey, token);
  } catch (e) {}

  var states = [];
  var times = [];
  var first = null;
  var started = 0;
  var sizesAfterZoom = null;
  var finishing = false;
  var uiText = "probe text " + token;

  function typeOf(v) {
    return v === null ? "null" : Array.isArray(v) ? "array" : typeof v;
  }

  function finish() {
    // Written just before the program is stopped: storage must survive a prompt quit too.
    try {
      window.localStorage.setItem(lateKey, "late " + token);
    } catch (e) {}
    var orders = {},
      types = {},
      uiCount = 0;
    states.forEach(function (d) {
      var keys = Object.keys(d)
        .filter(function (k) {
          return k !== "ui";
        })
        .join(",");
      orders[keys] = (orders[keys] || 0) + 1;
      if (typeof d.ui === "string") uiCount++;
      Object.keys(d).forEach(function (k) {
        types[k] = typeOf(d[k]);
      });
      Object.keys(d.p || {}).forEach(function (k) {
        types["p." + k] = typeOf(d.p[k]);
      });
    });
    var last = states[states.length - 1] || {};
    send({
      t: "msg",
      v: {
        kind: "report",
        firstKeys: Object.keys(first).join(","),
        firstUi: typeof first.ui === "string" ? first.ui : null,
        laterUiCount: uiCount,
        orders: orders,
        types: types,
        count: states.length,
        seconds: times.length > 1 ? (times[times.length - 1] - times[0]) / 1000 : 0,
        lastThreshold: last.p ? last.p.threshold : null,
        standalone: last.standalone,
        storedBefore: storedBefore,
        lateBefore: lateBefore,
        token: token,
        innerWidth: window.innerWidth,
        innerHeight: window.innerHeight,
        sizesAfterZoom: sizesAfterZoom,
        page: location.href,
      },
    });
    status.textContent = "report sent";
  }

  // On a loaded machine the view may not have been laid out yet when the stream is done: the
  // size is read once it is not empty and has held for a quarter second (or after 20 s, so a
  // view that never gets its size is reported as it is).
  function whenLaidOut(then) {
    var seen = "",
      steady = 0,
      polls = 0;
    (function poll() {
      var size = window.innerWidth + "x" + window.innerHeight;
      steady = size === seen && window.innerWidth > 0 && window.innerHeight > 0 ? steady + 1 : 0;
      seen = size;
      if (steady >= 5 || ++polls >= 400) {
        sizesAfterZoom = size;
        then();
      } else {
        setTimeout(poll, 50);
      }
    })();
  }

  function act() {
    send({ t: "grab", id: "threshold", v: true });
    send({ t: "set", id: "threshold", v: -33 });
    send({ t: "grab", id: "threshold", v: false });
    send({ t: "ui", v: uiText });
    send({ t: "zoom", v: 1.25 });
    // A page that tries to leave itself: the editor keeps it where it is, so the report
    // below still comes, from this very page.
    history.back();
    location.href = "elsewhere.html";
  }

  backend.addEventListener("vtState", function (d) {
    if (first === null) {
      first = d;
      send({ t: "msg", v: { kind: "hello", ui: d.ui } });
      act();
      started = performance.now();
      return;
    }
    // Collect three seconds of the stream, starting once the actions have had time to land.
    var now = performance.now();
    if (now - started < 500 || finishing) return;
    times.push(now);
    states.push(d);
    document.getElementById("counts").textContent = states.length + " state objects";
    if (now - started > 3500) {
      finishing = true;
      whenLaidOut(finish);
    }
  });

  status.textContent = "ready sent";
  send({ t: "ready" });
})();
