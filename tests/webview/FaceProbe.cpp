// The real gate with its real editor and the face compiled into it, used the way a person and
// a host use them: the pointer moves through xdotool on the X display, the host's side goes
// through the processor's public calls. The page is only read (and its own VTHost called, as
// the face calls it); nothing in the product is changed for the test. Prints one verdict line;
// the test script stops the program with SIGINT.
//   vt_face_probe <xdotool> <folder for screenshots> [--opening-only]

#include "ShellProcessor.h"
#include "editor/ShellEditor.h"
#include "editor/WindowScale.h"

#include "ProbeKit.h"

#include <juce_gui_extra/juce_gui_extra.h>
#include <map>
#include <set>

namespace
{

using probe::say;

const juce::String seededUi = "kept by the project";
const juce::String minus = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

// The threshold knob, its drawing's centre in page pixels and its value text.
const char* knobQuery = R"JS((function () {
  var k = Array.prototype.filter.call(document.querySelectorAll("#app .liteKnob"),
                                      function (e) { return /threshold/i.test(e.textContent); })[0];
  if (!k) return null;
  var r = (k.querySelector("svg") || k).getBoundingClientRect();
  var b = k.querySelector("b");
  return { x: r.left + r.width / 2, y: r.top + r.height / 2, text: b ? b.textContent : "",
           innerWidth: innerWidth, innerHeight: innerHeight };
})())JS";

// The face is up: all its scripts ran, the kit built its knobs and the first state arrived.
const char* faceUpQuery = R"JS((function () {
  var waiting = [typeof VTHost !== "object" ? "no VTHost" : !VTHost.started ? "no state yet" : "",
                 document.querySelectorAll("#app .liteKnob").length !== 3 ? "not three knobs" : "",
                 document.fonts.status !== "loaded" ? "fonts " + document.fonts.status : ""].join(" ").trim();
  if (waiting) return { waiting: waiting + " (" + document.readyState + " " + document.title + ")" };
  var app = document.getElementById("app"), scene = document.querySelector(".liteScene canvas, canvas#scene");
  var fonts = [];
  document.fonts.forEach(function (f) { fonts.push(f.family.replace(/["']/g, "") + " " + f.weight + " " + f.status); });
  var r = scene ? scene.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
  return { globals: [typeof Vantrel, typeof VTHost, typeof VTWindow, typeof VTLite, typeof VTGateLite].join(","),
           hosted: document.body.classList.contains("hosted"), width: app.offsetWidth, height: app.offsetHeight,
           title: (document.querySelector(".liteName") || {}).textContent || "",
           titleFont: getComputedStyle(document.querySelector(".liteName b") || app).fontFamily,
           seal: (document.querySelector(".liteSeal") || {}).textContent || "",
           charset: document.characterSet, type: document.contentType,
           fonts: fonts, scene: [r.left, r.top, r.width, r.height], innerWidth: innerWidth };
})())JS";

// The scene's canvas: its backing store's width and the pixel ratio it was laid out at, beside
// what the page itself reports.
const char* densityQuery = R"JS((function () {
  var scene = document.getElementById("scene");
  return { backing: scene ? scene.width : 0, layoutRatio: ((VTGateLite.view() || {}).layout || {}).ratio,
           innerWidth: innerWidth, pixelRatio: devicePixelRatio };
})())JS";

// Fetches every script, style sheet and font the page uses again, and notes the status and
// type each one comes back with; answers how many it asked for.
const char* servedTypesQuery = R"JS((function () {
  var urls = [];
  Array.prototype.forEach.call(document.scripts, function (s) { if (s.src) urls.push(s.src); });
  Array.prototype.forEach.call(document.styleSheets, function (sheet) {
    if (sheet.href) urls.push(sheet.href);
    try {
      Array.prototype.forEach.call(sheet.cssRules, function (rule) {
        var re = /url\(\s*["']?([^"')]+)/g, m;
        if (rule.type === 5) while ((m = re.exec(rule.cssText))) urls.push(new URL(m[1], sheet.href || location.href).href);
      });
    } catch (e) { urls.push("unreadable:" + sheet.href); }
  });
  urls = urls.filter(function (u, i) { return urls.indexOf(u) === i; });
  window.vtProbeTypes = {};
  urls.forEach(function (u) {
    var name = u.split("/").pop();
    fetch(u).then(function (r) { return r.blob().then(function (b) { window.vtProbeTypes[name] = r.status + " " + b.type; }); },
                  function (e) { window.vtProbeTypes[name] = "failed " + e; });
  });
  return urls.length;
})())JS";

// Every face text the stream hands the page from now on, recorded beside the face's own listener.
const char* uiWatch = R"JS((function () {
  window.vtProbeUi = [];
  window.__JUCE__.backend.addEventListener("vtState", function (d) {
    if (typeof d.ui === "string") window.vtProbeUi.push(d.ui); });
  return true;
})())JS";

// The product's engine, untouched, with the probe's answers from the page taken off its
// message channel.
class ListeningEngine : public vt::Engine
{
public:
    ListeningEngine (std::unique_ptr<vt::Engine> e, std::function<void (const juce::var&)> answers)
        : inner (std::move (e)),
          onAnswer (std::move (answers))
    {}

    void prepare (double rate, int block, int channels) override { inner->prepare (rate, block, channels); }
    void process (juce::AudioBuffer<float>& b, const float* s, const vt::HostInfo& i) override { inner->process (b, s, i); }
    double tailSeconds (const float* s) override { return inner->tailSeconds (s); }
    int latencySamples() override { return inner->latencySamples(); }
    int measureLatency (const float* s) override { return inner->measureLatency (s); }
    void idle (const float* s) override { inner->idle (s); }
    void report (juce::DynamicObject& out) override { inner->report (out); }
    void setSideChain (const float* l, const float* r) override { inner->setSideChain (l, r); }
    juce::String saveData() override { return inner->saveData(); }
    void loadData (const juce::String& d) override { inner->loadData (d); }
    void processMidi (juce::MidiBuffer& m, int n, const float* s, const vt::HostInfo& i) override { inner->processMidi (m, n, s, i); }
    void handleMessage (const juce::var& m) override
    {
        if (m.hasProperty ("probeAsk")) onAnswer (m);
        else inner->handleMessage (m);
    }

private:
    std::unique_ptr<vt::Engine> inner;
    std::function<void (const juce::var&)> onAnswer;
};

class FaceProbeApp : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "vt_face_probe"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();
        xdotool = args.size() > 0 ? args[0] : "xdotool";
        shots = juce::File (args.size() > 1 ? args[1] : juce::File::getCurrentWorkingDirectory().getFullPathName());
        onlyOpening = args.size() > 2 && args[2] == "--opening-only";

        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        shell = std::make_unique<vt::ShellProcessor> ([this] {
            auto config = makeShellConfig();
            config.makeEngine = [this, product = config.makeEngine] {
                return std::make_unique<ListeningEngine> (product(), [this] (const juce::var& m) { onPageAnswer (m); });
            };
            return config;
        });
        shell->prepareToPlay (48000.0, 256);
        shell->addListener (&gestures);
        shell->setUiText (seededUi);
        threshold = shell->apvts.getParameter ("threshold");
        const auto& spec = shell->config.params[(size_t) shell->indexOf ("threshold")];
        thresholdMin = spec.min;
        thresholdMax = spec.max;

        window = std::make_unique<probe::ProbeWindow> ("Vantrel face probe");
        window->setTopLeftPosition (40, 30);
        openEditor();
        window->setVisible (true);

        faceShows();
    }

    void shutdown() override
    {
        stopTimer();
        window.reset();
        if (shell != nullptr) shell->removeListener (&gestures);
        shell.reset();
        say ("shut down cleanly");
    }

private:
    //==============================================================================
    // The scenario, one step after the other. Waits return as soon as their condition holds;
    // their limits leave room for a loaded two-core machine.

    void faceShows()
    {
        waitForPage ("the face to show", faceUpQuery, 40000, [this] (const juce::var& face) {
            say ("face up after " + juce::String (juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - startMs))
                 + " ms: " + juce::JSON::toString (face, true));
            expect (face["globals"].toString() == "object,object,object,object,object", "face globals " + face["globals"].toString());
            expect ((bool) face["hosted"], "the body is not marked hosted");
            expect ((int) face["width"] == 900 && (int) face["height"] == 560,
                    "the chassis is " + face["width"].toString() + "x" + face["height"].toString());
            expect (face["titleFont"].toString().startsWith ("Italiana"), "the title's font is " + face["titleFont"].toString());
            for (auto* font : { "Italiana 400 loaded", "Montserrat 500 loaded", "Montserrat 600 loaded" })
                expect (face["fonts"].indexOf (juce::String (font)) >= 0, juce::String ("font not in use: ") + font);
            expect (face["type"].toString() == "text/html" && face["charset"].toString() == "UTF-8",
                    "the page arrived as " + face["type"].toString() + ", read as " + face["charset"].toString());
            expect (face["seal"].toString() == juce::String (juce::CharPointer_UTF8 ("Lite \xc2\xb7 Free")),
                    "the page's text is not read as UTF-8: the seal reads '" + face["seal"].toString() + "'");
            for (auto& f : *face["fonts"].getArray()) expect (! f.toString().endsWith ("error"), "font failed to load: " + f.toString());
            expect (shell->getUiText() == seededUi, "the opening face replaced the face text with '" + shell->getUiText() + "'");

            servedTypes ([this, face] {
                after (1000, [this, face] {   // a few frames of the scene
                    checkScreenshot ("face-100.png", face["scene"]);
                    sceneAtScreenDensity ([this, face] {
                        staysOnItsPage (face, [this] {
                            if (onlyOpening) return verdict();
                            dragAtScale (90, 1.0, [this] { wheelOnKnob ([this] { followsHost(); }); });
                        });
                    });
                });
            });
        });
    }

    // The scene's canvas holds as many pixels as it covers on the screen (at most 2.5 per CSS
    // pixel), whatever the web view makes of the desktop's scale: under Xft.dpi 192 WebKitGTK
    // zooms the page by 2 and still reports a devicePixelRatio of 1.
    void sceneAtScreenDensity (std::function<void()> then)
    {
        askPage (densityQuery, [this, then] (const juce::var& face) {
            checkDensity (face);
            then();
        });
    }

    void checkDensity (const juce::var& face)
    {
        auto* web = webView();
        const auto screenPixels = web->getWidth() * (double) juce::Component::getApproximateScaleFactorForComponent (web);
        const auto ratio = juce::jmin (2.5, screenPixels / 900.0);   // the 900-pixel chassis fills the web view
        const auto wanted = juce::roundToInt (860 * ratio);
        say ("scene backing store " + face["backing"].toString() + " pixels across, wanted " + juce::String (wanted) + " (page "
             + face["innerWidth"].toString() + " CSS pixels wide, devicePixelRatio " + face["pixelRatio"].toString() + ", web view "
             + juce::String (screenPixels) + " screen pixels)");
        expect (std::abs ((int) face["backing"] - wanted) <= 1 && std::abs ((double) face["layoutRatio"] - ratio) < 0.01,
                "the scene is drawn at " + face["layoutRatio"].toString() + " pixels per CSS pixel, not " + juce::String (ratio));
    }

    // Nothing in the face leaves it: a real right-click opens no browser menu (the picture
    // changes only where the scene moves), and Alt+Left, Backspace, history.back() and a new
    // location all leave the face where it is.
    void staysOnItsPage (const juce::var& face, std::function<void()> then)
    {
        const auto& inPage = face["scene"];
        const auto perCss = webView()->getWidth() / juce::jmax (1.0, (double) face["innerWidth"]);
        const auto scene = (juce::Rectangle<double> (inPage[0], inPage[1], inPage[2], inPage[3]) * perCss).toNearestInt()
                           + editor()->getScreenBounds().getPosition();
        const auto before = grabScreen ("menu-before.png");
        const auto origin = editor()->getScreenBounds().getPosition();
        const auto pxPerCss = webView()->getWidth() / 900.0;
        // On the plate between two knobs: a menu opening there covers the still plate.
        const auto x = juce::String (origin.x + juce::roundToInt (350 * pxPerCss));
        const auto y = juce::String (origin.y + juce::roundToInt (470 * pxPerCss));
        pointer ({ "mousemove", x, y, "sleep", "0.2", "click", "3", "sleep", "1.5" }, [this, before, scene, then] {
            const auto clicked = grabScreen ("right-click.png");
            const auto changed = changedOutside (before, clicked, scene.expanded (2));
            say ("right-click: " + juce::String (changed) + " pixels changed outside the scene");
            expect (before.isValid() && clicked.isValid() && changed < 50,
                    "a right-click changed " + juce::String (changed) + " pixels outside the scene (a menu?)");
            pointer ({ "key", "Escape", "click", "1", "sleep", "0.3", "key", "alt+Left", "sleep", "0.3", "key", "BackSpace", "sleep", "1" },
                     [this, then] {
                         askPage ("(history.back(), true)", [this, then] (const juce::var&) {
                             askPage ("(location.href = 'elsewhere.html', location.assign('vt-host.js'), true)", [this,
                                                                                                                  then] (const juce::var&) {
                                 after (1500, [this, then] {
                                     waitForPage ("the face after the attempts to leave it",
                                                  "document.querySelectorAll('#app .liteKnob').length === 3 && location.href", 10000,
                                                  [this, then] (const juce::var& href) {
                                                      expect (href.toString() == juce::WebBrowserComponent::getResourceProviderRoot(),
                                                              "the face's page is now " + href.toString());
                                                      say ("still on " + href.toString() + " after a right-click, Alt+Left, Backspace, history.back() and two new locations");
                                                      then();
                                                  });
                                 });
                             });
                         });
                     });
        });
    }

    // Pixels of the editor's area outside the given rectangle that differ between two pictures.
    int changedOutside (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> except) const
    {
        if (! a.isValid() || ! b.isValid()) return -1;
        const auto area = editor()->getScreenBounds().getIntersection (a.getBounds()).getIntersection (b.getBounds());
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! except.contains (x, y) && a.getPixelAt (x, y) != b.getPixelAt (x, y)) ++changed;
        return changed;
    }

    // Every file the page loaded, fetched again by the page through the web view: each must come
    // back whole, as its type.
    void servedTypes (std::function<void()> then)
    {
        askPage (servedTypesQuery, [this, then] (const juce::var& count) {
            waitForPage ("the page's files to be fetched again",
                         "Object.keys(window.vtProbeTypes).length === " + count.toString()
                             + " ? window.vtProbeTypes : { waiting: JSON.stringify(window.vtProbeTypes) + ' of " + count.toString() + "' }",
                         10000, [this, then] (const juce::var& types) {
                             say ("types as the page sees them: " + juce::JSON::toString (types, true));
                             const std::pair<const char*, const char*> expected[]
                                 = { { ".js", "text/javascript" }, { ".css", "text/css" }, { ".woff2", "font/woff2" } };
                             std::set<juce::String> kinds;
                             for (auto& [name, type] : types.getDynamicObject()->getProperties())
                                 for (auto& [ending, wanted] : expected)
                                     if (name.toString().endsWith (ending))
                                     {
                                         kinds.insert (ending);
                                         expect (type.toString() == juce::String ("200 ") + wanted,
                                                 name.toString() + " arrived as " + type.toString() + ", not " + wanted);
                                     }
                             expect (kinds.size() == 3, "the page loads no scripts, style sheets or fonts of its own");
                             then();
                         });
        });
    }

    // Drags the threshold knob by dy screen pixels (down positive) and checks the host's value
    // and that the whole move was one gesture.
    void dragAtScale (int dy, double zoom, std::function<void()> then)
    {
        askPage (knobQuery, [this, dy, zoom, then] (const juce::var& knob) {
            if (! knob.isObject()) return fail ("no threshold knob on the page");
            const auto before = threshold->convertFrom0to1 (threshold->getValue());
            const auto pxPerCss = webView()->getWidth() / juce::jmax (1.0, (double) knob["innerWidth"]);
            const auto origin = editor()->localPointToGlobal (juce::Point<int>());
            const auto x = origin.x + juce::roundToInt ((double) knob["x"] * pxPerCss);
            const auto y = origin.y + juce::roundToInt ((double) knob["y"] * pxPerCss);
            const auto t0 = (before - thresholdMin) / (thresholdMax - thresholdMin);
            const auto t = juce::jlimit (0.0, 1.0, t0 - dy / zoom / 180.0);
            const auto expected = (float) (thresholdMin + (thresholdMax - thresholdMin) * t);
            say ("dragging threshold from " + juce::String (before, 2) + " at " + juce::String (x) + "," + juce::String (y) + " by "
                 + juce::String (dy) + " px at " + juce::String (zoom) + "x, expecting " + juce::String (expected, 2));

            juce::StringArray moves { "mousemove", juce::String (x), juce::String (y), "sleep", "0.2", "mousedown", "1" };
            for (int i = 1; i <= 10; ++i)
                moves.addArray ({ "sleep", "0.04", "mousemove", juce::String (x), juce::String (y + dy * i / 10) });
            moves.addArray ({ "sleep", "0.2", "mouseup", "1", "mousemove", juce::String (x + 300), juce::String (y) });

            gestures.log.clear();
            pointer (moves, [this, expected, then] {
                waitUntil (
                    "the drag to reach the host", 10000, [this] { return gestures.log.contains ("end 0"); },
                    [this, expected, then] {
                        const auto value = threshold->convertFrom0to1 (threshold->getValue());
                        say ("host threshold " + juce::String (value, 3) + "; host saw " + gestures.log.joinIntoString (","));
                        expect (std::abs (value - expected) < 0.05f,
                                "the drag left threshold at " + juce::String (value, 3) + ", not " + juce::String (expected, 3));
                        expect (oneGesture (gestures.log, 0), "the drag was not one gesture: " + gestures.log.joinIntoString (","));
                        then();
                    });
            });
        });
    }

    // Two notches of the wheel over the threshold knob: the face sends each as a "set" without
    // a grab, and the host must see each as a gesture of its own, or its Touch automation
    // would not record it.
    void wheelOnKnob (std::function<void()> then)
    {
        askPage (knobQuery, [this, then] (const juce::var& knob) {
            if (! knob.isObject()) return fail ("no threshold knob on the page");
            const auto pxPerCss = webView()->getWidth() / juce::jmax (1.0, (double) knob["innerWidth"]);
            const auto origin = editor()->localPointToGlobal (juce::Point<int>());
            const auto x = juce::String (origin.x + juce::roundToInt ((double) knob["x"] * pxPerCss));
            const auto y = juce::String (origin.y + juce::roundToInt ((double) knob["y"] * pxPerCss));

            gestures.log.clear();
            pointer ({ "mousemove", x, y, "sleep", "0.3", "click", "5", "sleep", "0.3", "click", "5" }, [this, then] {
                waitUntil (
                    "two wheel notches to reach the host", 10000, [this] { return gestures.log.size() >= 6; },
                    [this, then] {
                        after (300, [this, then]   // anything the notches still bring
                               {
                                   const auto& log = gestures.log;
                                   say ("after two wheel notches the host saw " + log.joinIntoString (","));
                                   bool framed = log.size() % 3 == 0;
                                   for (int i = 0; framed && i < log.size(); i += 3)
                                       framed = log[i] == "begin 0" && log[i + 1] == "change 0" && log[i + 2] == "end 0";
                                   expect (framed, "the wheel's edits were not gestures of their own: " + log.joinIntoString (","));
                                   then();
                               });
                    },
                    [this] { return "the host saw " + gestures.log.joinIntoString (","); });
            });
        });
    }

    // A host-side change (automation, a control surface) moves the knob.
    void followsHost()
    {
        after (400, [this] {   // past the face's own echo guard
            threshold->setValueNotifyingHost (threshold->convertTo0to1 (-50.0f));
            waitForPage ("the knob to follow the host's -50", juce::String (knobQuery) + ".text === \"\\u221250.0 dB\"", 10000,
                         [this] (const juce::var&) { faceWritesText(); });
        });
    }

    void faceWritesText()
    {
        uiToken = "written by the face " + juce::String (juce::Time::currentTimeMillis()) + " <b>as text</b> "
                  + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7 \xe2\x88\x92"));
        askPage ("(VTHost.saveUi(" + asciiJson (uiToken) + "), true)", [this] (const juce::var&) {
            waitUntil (
                "the face text to reach the shell", 10000, [this] { return shell->getUiText() == uiToken; }, [this] { reopenEditor(); },
                [this] { return "it holds '" + shell->getUiText() + "'"; });
        });
    }

    void reopenEditor()
    {
        gestures.log.clear();
        window->clearContentComponent();
        say ("editor closed");
        after (500, [this] {
            openEditor();
            waitForPage ("the reopened face to show", faceUpQuery, 30000, [this] (const juce::var&) {
                after (600, [this]   // long enough for a face that sends its own values to have done so
                       {
                           expect (shell->getUiText() == uiToken, "after reopening the face text is '" + shell->getUiText() + "'");
                           expect (gestures.log.isEmpty(), "reopening the face changed parameters: " + gestures.log.joinIntoString (","));
                           askPage (knobQuery, [this] (const juce::var& knob) {
                               expect (knob["text"].toString() == minus + "50.0 dB", "the reopened knob shows " + knob["text"].toString());
                               saveAndRestore();
                           });
                       });
            });
        });
    }

    // As a host saves a project and loads it again while the editor is open.
    void saveAndRestore()
    {
        juce::MemoryBlock saved;
        shell->getStateInformation (saved);
        askPage (uiWatch, [] (const juce::var&) {});
        askPage ("(VTHost.saveUi(\"changed after saving\"), true)", [this, saved] (const juce::var&) {
            threshold->setValueNotifyingHost (threshold->convertTo0to1 (-20.0f));
            waitUntil (
                "the changed face text", 10000, [this] { return shell->getUiText() == "changed after saving"; },
                [this, saved] {
                    shell->setStateInformation (saved.getData(), (int) saved.getSize());
                    const auto restored = "window.vtProbeUi.indexOf(" + asciiJson (uiToken) + ") >= 0 && " + juce::String (knobQuery)
                                          + ".text === \"\\u221250.0 dB\"";
                    waitForPage ("the restored text and threshold to reach the face", restored, 10000, [this] (const juce::var&) {
                        expect (shell->getUiText() == uiToken, "after the restore the face text is '" + shell->getUiText() + "'");
                        sizeMenu();
                    });
                });
        });
    }

    // The size menu, used from the keyboard: a click into the scene, back one control to the
    // menu, three entries down from "1" to "1.5". (The menu's pop-up list is the toolkit's own
    // and opens in its own time; the keys change the closed menu directly.)
    void sizeMenu()
    {
        askPage (R"JS((function () { var m = document.getElementById("winSize"), s = document.getElementById("scene");
                   if (!m || !s) return null; var r = s.getBoundingClientRect();
                   return { x: r.left + r.width * 0.2, y: r.top + r.height * 0.5, value: m.value,
                            innerWidth: innerWidth }; })())JS",
                 [this] (const juce::var& menu) {
                     if (! menu.isObject()) return fail ("no size menu or scene on the page");
                     expect (menu["value"].toString() == "1", "the size menu opened at " + menu["value"].toString());
                     const auto pxPerCss = webView()->getWidth() / juce::jmax (1.0, (double) menu["innerWidth"]);
                     const auto origin = editor()->localPointToGlobal (juce::Point<int>());
                     const auto x = juce::String (origin.x + juce::roundToInt ((double) menu["x"] * pxPerCss));
                     const auto y = juce::String (origin.y + juce::roundToInt ((double) menu["y"] * pxPerCss));
                     pointer (
                         { "mousemove", x, y, "sleep", "0.2", "click", "1", "sleep", "0.3", "key", "shift+Tab", "sleep", "0.3", "key",
                           "--delay", "150", "Down", "Down", "Down" },
                         [this] {
                             const auto wanted = vt::windowScale::sizeFor (juce::jmin (1.5, fitScale()), 900, 560);
                             waitUntil (
                                 "the window to take the 150 % size", 10000,
                                 [this, wanted] {
                                     return editor()->getWidth() == wanted.getWidth() && editor()->getHeight() == wanted.getHeight();
                                 },
                                 [this, wanted] {
                                     say ("editor now " + juce::String (editor()->getWidth()) + "x" + juce::String (editor()->getHeight()));
                                     expect (std::abs (shell->winScale.load() - wanted.getWidth() / 900.0) < 1.0e-9, "winScale not stored");
                                     const auto fitted = "(function () { var r = document.getElementById('app').getBoundingClientRect();"
                                        " return innerWidth === " + juce::String (wanted.getWidth())
                                      + " && Math.abs(r.width - " + juce::String (wanted.getWidth()) + ") < 2"
                                        " && document.getElementById('winSize').value === '1.5' ? [r.width, r.height] : null; })()";
                                     waitForPage ("the face to fill the larger window", fitted, 10000, [this] (const juce::var& size) {
                                         say ("face at " + juce::JSON::toString (size, true));
                                         after (500, [this] {
                                             checkScreenshot ("face-150.png", {});
                                             dragAtScale (-135, editor()->getWidth() / 900.0, [this] { hiddenAndShown(); });
                                         });
                                     });
                                 });
                         });
                 });
    }

    //==============================================================================
    // Tools of the scenario.

    // One begin, then at least two changes of that parameter alone, then one end.
    static bool oneGesture (const juce::StringArray& log, int index)
    {
        const auto id = " " + juce::String (index);
        juce::StringArray expected;
        for (auto& line : log)
            if (! (line == "change" + id && ! expected.isEmpty() && expected[expected.size() - 1] == "change" + id))
                expected.add (line);   // runs of changes counted once
        int changes = 0;
        for (auto& line : log) changes += line == "change" + id ? 1 : 0;
        return expected == juce::StringArray { "begin" + id, "change" + id, "end" + id } && changes >= 2;
    }

    // Frames the scene draws in a second, then as the window system hides the window (unmapped,
    // as a minimised window or a host's closed plug-in window is) and as a host hides the
    // editor it keeps: no frame once that has settled, and shown again the scene draws at once
    // with what changed meanwhile (the host moved the threshold).
    void hiddenAndShown()
    {
        const auto windowId = juce::String ((juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
        countFrames ("shown", 1000, [this, windowId] (int shown) {
            expect (shown >= 5, "the shown scene drew " + juce::String (shown) + " frames in a second");
            pointer ({ "windowunmap", "--sync", windowId }, [this, windowId] {
                stillWhileHidden ("the unmapped window", [this, windowId] {
                    threshold->setValueNotifyingHost (threshold->convertTo0to1 (-30.0f));
                    pointer ({ "windowmap", "--sync", windowId }, [this] {
                        resumesShowing ("-30", [this] {
                            editor()->setVisible (false);
                            stillWhileHidden ("the editor its host hid", [this] {
                                threshold->setValueNotifyingHost (threshold->convertTo0to1 (-40.0f));
                                editor()->setVisible (true);
                                resumesShowing ("-40", [this] { verdict(); });
                            });
                        });
                    });
                });
            });
        });
    }

    // How many scene frames the page draws in the next `ms`.
    void countFrames (const juce::String& what, int ms, std::function<void (int)> then)
    {
        askPage ("VTGateLite.view().frames", [this, what, ms, then] (const juce::var& first) {
            after (ms, [this, what, first, then] {
                askPage ("VTGateLite.view().frames", [what, first, then] (const juce::var& second) {
                    say (what + ": " + juce::String ((int) second - (int) first) + " frames");
                    then ((int) second - (int) first);
                });
            });
        });
    }

    void stillWhileHidden (const juce::String& what, std::function<void()> then)
    {
        after (500, [this, what, then]   // the next tick tells the face
               {
                   countFrames (what, 1500, [this, what, then] (int frames) {
                       expect (frames == 0, what + " still drew " + juce::String (frames) + " frames in 1.5 s");
                       then();
                   });
               });
    }

    // Drawing again within a second, the notch where the host's threshold now is.
    void resumesShowing (const juce::String& db, std::function<void()> then)
    {
        askPage ("VTGateLite.view().frames", [this, db, then] (const juce::var& before) {
            const auto shows = "(function () { var v = VTGateLite.view(); return v.frames > " + before.toString()
                               + " && v.notchY === Math.round(VTGateLite.grooveY(v.layout, " + db + ")) + 0.5; })()";
            const auto start = juce::Time::getMillisecondCounter();
            waitForPage ("the scene to draw again with the threshold at " + db + " dB", shows, 3000, [start, then] (const juce::var&) {
                say ("drawing again after " + juce::String ((int) (juce::Time::getMillisecondCounter() - start)) + " ms");
                then();
            });
        });
    }

    void openEditor()
    {
        auto* made = shell->createEditor();
        if (dynamic_cast<vt::ShellEditor*> (made) == nullptr)
        {
            delete made;
            return fail ("the shell does not build a ShellEditor");
        }
        window->setContentOwned (made, true);
        say ("opened " + juce::String (made->getWidth()) + "x" + juce::String (made->getHeight()));
    }

    juce::Component* editor() const { return window != nullptr ? window->getContentComponent() : nullptr; }

    juce::WebBrowserComponent* webView() const
    {
        if (auto* e = editor())
            for (auto* child : e->getChildren())
                if (auto* web = dynamic_cast<juce::WebBrowserComponent*> (child)) return web;
        return nullptr;
    }

    double fitScale() const
    {
        auto* e = dynamic_cast<vt::ShellEditor*> (editor());
        return e != nullptr ? e->fitScale() : 1.0;
    }

    // Text for a script sent to the page, kept to ASCII (see askPage).
    static juce::String asciiJson (const juce::String& text)
    {
        return juce::JSON::toString (text, juce::JSON::FormatOptions {}.withEncoding (juce::JSON::Encoding::ascii));
    }

    // Runs an expression in the page; its value comes back as parsed JSON through the face's
    // own channel to the engine. (The web view's evaluation callbacks cannot be used here: on
    // Linux the helper answers every evaluation, the stream's own too, so answers and
    // callbacks fall out of step as soon as the state stream runs.)
    void askPage (const juce::String& expression, std::function<void (const juce::var&)> then, bool mustAnswer = true)
    {
        auto* web = webView();
        if (web == nullptr) return fail ("no web view");
        const auto serial = ++lastAsk;
        asks[serial] = std::move (then);
        // Scripts and answers travel as ASCII, so that only the face's own traffic meets the
        // helper pipe's handling of other text.
        web->evaluateJavascript ("(function () { var a; try { a = JSON.stringify(" + expression + ").replace(/[\\u0080-\\uffff]/g,"
                                 " function (c) { return '\\\\u' + ('000' + c.charCodeAt(0).toString(16)).slice(-4); }); }"
                                 " catch (e) { a = JSON.stringify({ pageError: String(e) }); }"
                                 " window.__JUCE__.backend.emitEvent('vt', { t: 'msg', v: { probeAsk: "
                                 + juce::String (serial) + ", answer: a === undefined ? 'null' : a } }); })()");
        if (mustAnswer)
            after (10000, [this, serial] {
                if (asks.count (serial) != 0) fail ("the page did not answer " + juce::String (serial));
            });
        else asks.erase (serial - 100);   // a page that never answered leaves no pile of waiting asks
    }

    void onPageAnswer (const juce::var& message)
    {

        const auto found = asks.find ((int) message["probeAsk"]);
        if (found == asks.end()) return;
        auto then = std::move (found->second);
        asks.erase (found);
        const auto answer = juce::JSON::fromString (message["answer"].toString());
        if (answer["pageError"].isString()) say ("page error: " + answer["pageError"].toString());
        if (! finished) then (answer);
    }

    // Asks the page every 150 ms until the expression gives something other than false, null
    // or an object saying what it is "waiting" for; asks that find no page yet go unanswered.
    void waitForPage (const juce::String& what, const juce::String& expression, int timeoutMs, std::function<void (const juce::var&)> then)
    {
        struct Wait
        {
            bool done = false;
            juce::var last;
        };
        auto wait = std::make_shared<Wait>();
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        auto ask = std::make_shared<std::function<void()>>();
        *ask = [=] {
            if (wait->done) return;
            if (juce::Time::getMillisecondCounter() > deadline)
            {
                wait->done = true;
                return fail ("timed out waiting for " + what + " (the page last answered " + juce::JSON::toString (wait->last, true) + ")");
            }
            askPage (
                expression,
                [=] (const juce::var& value) {
                    wait->last = value;
                    if (wait->done || value.isVoid() || (value.isBool() && ! (bool) value) || value.hasProperty ("waiting")) return;
                    wait->done = true;
                    then (value);
                },
                false);
            after (150, [ask] { (*ask)(); });
        };
        (*ask)();
    }

    void waitUntil (const juce::String& what, int timeoutMs, std::function<bool()> condition, std::function<void()> then,
                    std::function<juce::String()> state = {})
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        poll = [=] {
            if (condition()) return then();
            if (juce::Time::getMillisecondCounter() > deadline)
                return fail ("timed out waiting for " + what + (state ? " (" + state() + ")" : juce::String()));
            after (50, poll);
        };
        poll();
    }

    void after (int ms, std::function<void()> then)
    {
        juce::Timer::callAfterDelay (ms, [this, then] {
            if (! finished) then();
        });
    }

    // Runs xdotool with these arguments, without holding up the message thread.
    void pointer (const juce::StringArray& args, std::function<void()> then)
    {
        auto command = args;
        command.insert (0, xdotool);
        mouse = std::make_unique<juce::ChildProcess>();
        if (! mouse->start (command, 0)) return fail ("cannot run " + xdotool);
        afterPointer = std::move (then);
        startTimer (50);
    }

    void timerCallback() override
    {
        if (mouse == nullptr || mouse->isRunning()) return;
        stopTimer();
        const auto code = mouse->getExitCode();
        mouse.reset();
        if (code != 0) return fail ("xdotool ended with " + juce::String (code));
        if (! finished) afterPointer();
    }

    // A picture of the whole screen, kept under the name; invalid when it could not be taken.
    juce::Image grabScreen (const juce::String& name)
    {
        const auto file = shots.getChildFile (name);
        juce::ChildProcess grab;
        if (! grab.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }, 0)
            || ! grab.waitForProcessToFinish (20000) || grab.getExitCode() != 0)
            return {};
        say ("screenshot " + file.getFullPathName());
        return juce::ImageFileFormat::loadFrom (file);
    }

    // A picture of the whole screen; the face must really be drawn, not a blank page.
    void checkScreenshot (const juce::String& name, const juce::var& sceneInPage)
    {
        const auto image = grabScreen (name);
        if (! image.isValid()) return failures.add ("no screenshot " + name);

        auto area = editor()->getScreenBounds();
        if (sceneInPage.isArray() && sceneInPage.size() == 4)
            area = juce::Rectangle<double> (sceneInPage[0], sceneInPage[1], sceneInPage[2], sceneInPage[3]).toNearestInt()
                   + area.getPosition();
        area = area.getIntersection (image.getBounds());
        std::set<juce::uint32> colours;
        int white = 0, samples = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 4)
            for (int x = area.getX(); x < area.getRight(); x += 4, ++samples)
            {
                const auto c = image.getPixelAt (x, y);
                colours.insert (c.getARGB());
                white += c.getBrightness() > 0.95f ? 1 : 0;
            }
        say (name + ": " + juce::String ((int) colours.size()) + " colours in " + area.toString());
        expect (colours.size() >= 24, name + " shows only " + juce::String ((int) colours.size()) + " colours in " + area.toString());
        expect (white < samples / 10, name + " is mostly white");
    }

    void expect (bool ok, const juce::String& what)
    {
        if (! ok)
        {
            say ("FAILED: " + what);
            failures.add (what);
        }
    }

    void fail (const juce::String& what)
    {
        expect (false, what);
        verdict();
    }

    void verdict()
    {
        if (finished) return;
        finished = true;
        say (failures.isEmpty() ? "PROBE PASS" : "PROBE FAIL " + failures.joinIntoString ("; "));
    }

    const double startMs = juce::Time::getMillisecondCounterHiRes();
    juce::String xdotool;
    juce::File shots;
    std::unique_ptr<vt::ShellProcessor> shell;
    std::unique_ptr<probe::ProbeWindow> window;
    juce::RangedAudioParameter* threshold = nullptr;
    double thresholdMin = 0, thresholdMax = 1;
    probe::GestureLog gestures;
    juce::StringArray failures;
    juce::String uiToken;
    std::unique_ptr<juce::ChildProcess> mouse;
    std::function<void()> afterPointer, poll;
    std::map<int, std::function<void (const juce::var&)>> asks;
    int lastAsk = 0;
    bool finished = false;
    bool onlyOpening = false;   // the face as it opens (density, menu, navigation), then the verdict
};

}   // namespace

JUCE_CREATE_APPLICATION_DEFINE (FaceProbeApp)
JUCE_MAIN_FUNCTION_DEFINITION
