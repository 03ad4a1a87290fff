// A small host for the real editor: the product's parameters, the probe page in place of the
// face, and an engine that hears the page's report. It checks what reached the shell and
// prints one verdict line; the test script stops it with SIGINT.

#include "ShellProcessor.h"
#include "editor/ShellEditor.h"
#include "editor/WindowScale.h"

#include "ProbeKit.h"
#include "ProbePage.h"

namespace
{

// Runs the shell with a stub engine and the probe page's files, then judges what the page and the
// shell say happened. Page messages pass through the engine's handleMessage into onPageMessage:
// "hello" checks the seeded face text, and "report" sets off judge, which compares the report with
// the parameters, gesture log and editor size. Failed checks from both gather in one list, which
// the verdict prints. The text is seeded and the gesture listener attached before the window
// opens, so that the page's first exchange is already covered.
const double startMs = juce::Time::getMillisecondCounterHiRes();
const juce::String seededUi = "seeded face text";

using probe::say;

class ProbeEngine : public vt::Engine
{
public:
    void prepare (double, int, int) override {}
    void process (juce::AudioBuffer<float>&, const float*, const vt::HostInfo&) override {}
    int latencySamples() override { return 0; }
    int measureLatency (const float*) override { return 0; }
    void report (juce::DynamicObject& out) override { out.setProperty ("probe", 1.0); }
    void setSideChain (const float*, const float*) override {}
    void handleMessage (const juce::var& message) override
    {
        // The callback stays empty until initialise sets it, and calling an empty std::function
        // throws, so earlier messages are dropped.
        if (onMessage) onMessage (message);
    }

    std::function<void (const juce::var&)> onMessage;
};

// Starts from the product's own configuration, so its parameters stay; only the files and the
// engine are replaced.
vt::ShellConfig probeConfig()
{
    auto config = makeShellConfig();
    config.resources.files.clear();
    for (int i = 0; i < ProbePage::namedResourceListSize; ++i)
    {
        vt::Resource file;
        file.name = ProbePage::originalFilenames[i];
        // Fills file.size as it returns the data. Both lists share one index: this one holds the
        // resource identifiers, the other the file names.
        file.data = ProbePage::getNamedResource (ProbePage::namedResourceList[i], file.size);
        config.resources.files.push_back (file);
    }
    config.makeEngine = [] { return std::make_unique<ProbeEngine>(); };
    return config;
}

class ProbeApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "vt_webview_probe"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // Has to come before the shell is built, because the AudioProcessor constructor picks this
        // type up.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        shell = std::make_unique<vt::ShellProcessor> (probeConfig);
        shell->addListener (&gestures);
        shell->setUiText (seededUi);
        // The unchecked cast holds because probeConfig's makeEngine builds nothing but a
        // ProbeEngine.
        static_cast<ProbeEngine*> (shell->engine.get())->onMessage = [this] (const juce::var& m) { onPageMessage (m); };

        auto* editor = shell->createEditor();
        if (dynamic_cast<vt::ShellEditor*> (editor) == nullptr)
            say ("note: the shell does not build a ShellEditor yet; opening one directly");
        // judge later casts the window's content to ShellEditor unchecked, so any other editor is
        // replaced here. A null result also lands here, and deleting null does nothing.
        if (dynamic_cast<vt::ShellEditor*> (editor) == nullptr)
        {
            delete editor;
            editor = new vt::ShellEditor (*shell);
        }
        say ("opened " + juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()));

        window = std::make_unique<probe::ProbeWindow> ("Vantrel bridge probe");
        // The window owns the editor from here on and takes its size from it.
        window->setContentOwned (editor, true);
        window->setTopLeftPosition (40, 30);
        window->setVisible (true);
    }

    void shutdown() override
    {
        // The window goes first because its editor works on the shell; the listener is then
        // removed while the shell still exists.
        window.reset();
        if (shell != nullptr) shell->removeListener (&gestures);
        shell.reset();
        say ("shut down cleanly");
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    void onPageMessage (const juce::var& m)
    {
        const auto kind = m["kind"].toString();
        if (kind == "hello")
        {
            // startMs is set during static initialisation, so the figure includes the toolkit's
            // own start-up.
            say ("ready after " + juce::String (juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - startMs)) + " ms");
            if (m["ui"].toString() != seededUi) failures.add ("the answer to ready carried ui '" + m["ui"].toString() + "'");
        }
        else if (kind == "report") judge (m);
    }

    // Records a failure and carries on, so one run reports all that went wrong.
    void expect (bool ok, const juce::String& what)
    {
        if (! ok) failures.add (what);
    }

    void judge (const juce::var& r)
    {
        say ("report " + juce::JSON::toString (r, true));
        say ("gestures " + gestures.log.joinIntoString (","));

        const auto threshold = shell->apvts.getRawParameterValue ("threshold")->load();
        expect (std::abs (threshold + 33.0f) < 0.01f, "threshold is " + juce::String (threshold));
        // indexOf gives -1 for a missing entry, so the chain below fails if any of the three is
        // absent: begin 0, change -1 breaks begin < change.
        const auto begin = gestures.log.indexOf ("begin 0"), change = gestures.log.indexOf ("change 0"),
                   end = gestures.log.indexOf ("end 0");
        expect (begin >= 0 && begin < change && change < end, "the threshold change was not framed by its gesture");
        expect (shell->getUiText() == "probe text " + r["token"].toString(), "face text is '" + shell->getUiText() + "'");

        auto* editor = window->getContentComponent();
        const auto fit = static_cast<vt::ShellEditor*> (editor)->fitScale();
        // The expected scale is 1.25 unless less fits: a fit of 1.1 gives 1.1, a fit of 2 gives
        // 1.25.
        const auto expected = vt::windowScale::sizeFor (std::min (fit, 1.25), 900, 560);
        expect (editor->getWidth() == expected.getWidth() && editor->getHeight() == expected.getHeight(),
                "editor is " + juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()));
        expect (r["sizesAfterZoom"].toString() == juce::String (expected.getWidth()) + "x" + juce::String (expected.getHeight()),
                "the page saw " + r["sizesAfterZoom"].toString());
        // Compared with the whole-pixel width, not the requested scale: 1125 wide must store 1.25,
        // and one pixel more would already be off by about 0.0011.
        expect (std::abs ((double) shell->winScale.load() - expected.getWidth() / 900.0) < 1.0e-9, "winScale not stored");

        // The floor avoids dividing by zero: 60 objects in 2 s give 30, while 60 in 0 s give 60000
        // and fail the upper bound.
        const auto rate = (double) r["count"] / juce::jmax (0.001, (double) r["seconds"]);
        say ("state objects per second " + juce::String (rate, 1));
        expect (rate > 15.0 && rate < 45.0, "state rate " + juce::String (rate, 1));
        // Keeps a short burst from passing on rate alone: 3 objects in 0.1 s also make 30 per
        // second.
        expect ((int) r["count"] >= 40, "only " + r["count"].toString() + " state objects");

        const juce::String order = "p,x,peak,rms,clip,bpm,playing,ppq,hasPos,sr,standalone,fit,px";
        auto* orders = r["orders"].getDynamicObject();
        // Each distinct member order is a property here, so exactly one property means the order
        // never varied.
        expect (orders != nullptr && orders->getProperties().size() == 1 && orders->hasProperty (order),
                "member order " + juce::JSON::toString (r["orders"], true));
        // The first object alone carries ui, between hasPos and sr.
        expect (r["firstKeys"].toString() == "p,x,peak,rms,clip,bpm,playing,ppq,hasPos,ui,sr,standalone,fit,px",
                "first object " + r["firstKeys"].toString());
        expect ((int) r["laterUiCount"] == 0, "ui repeated");

        const auto& types = r["types"];
        // The first entry names std::pair so that the list's element type can be deduced. Dotted
        // names are looked up as whole keys, not as paths.
        for (auto [member, type] : { std::pair { "p.threshold", "number" },
                                     { "p.range", "number" },
                                     { "p.release", "number" },
                                     { "p.bypass", "boolean" },
                                     { "x", "object" },
                                     { "peak", "number" },
                                     { "rms", "number" },
                                     { "clip", "number" },
                                     { "bpm", "number" },
                                     { "playing", "boolean" },
                                     { "ppq", "number" },
                                     { "hasPos", "boolean" },
                                     { "sr", "number" },
                                     { "standalone", "boolean" },
                                     { "fit", "number" },
                                     { "px", "number" } })
            expect (types[member].toString() == type, juce::String (member) + " is " + types[member].toString());
        // The earlier check read the host's value; this one shows that the change also came back
        // to the page.
        expect (std::abs ((double) r["lastThreshold"] + 33.0) < 0.01, "the stream shows threshold " + r["lastThreshold"].toString());
        expect ((bool) r["standalone"], "standalone not true");
        expect (r["page"].toString() == juce::WebBrowserComponent::getResourceProviderRoot(),
                "the page's attempts to leave took it to " + r["page"].toString());

        // The storage values are printed only and do not affect the verdict.
        say ("late storage before=" + r["lateBefore"].toString());
        say ("storage before=" + r["storedBefore"].toString() + " token=" + r["token"].toString());
        say (failures.isEmpty() ? "PROBE PASS" : "PROBE FAIL " + failures.joinIntoString ("; "));
    }

    std::unique_ptr<vt::ShellProcessor> shell;
    std::unique_ptr<probe::ProbeWindow> window;
    probe::GestureLog gestures;
    juce::StringArray failures;
};

}   // namespace

JUCE_CREATE_APPLICATION_DEFINE (ProbeApp)
JUCE_MAIN_FUNCTION_DEFINITION
