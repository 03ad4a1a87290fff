// Fuzzes the face's messages: each line of the input is one text as the web view hands it
// over, parsed the way the web browser component parses it into an event and its payload,
// then given to the bridge of the real plug-in (its shell, parameters and engine). No line
// may crash; after each one every parameter is finite and in its range, the face text
// within its limit and any window scale asked for within the editor's limits; once the
// input ends and the editor closes, every gesture begun has ended, each exactly once.
#include "ShellProcessor.h"
#include "ShellRules.h"
#include "bridge/FaceBridge.h"
#include "editor/WindowScale.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "face fuzz: %s\n", what);
    std::abort();
}

// The web view's message as the browser component reads it.
struct NativeEvent
{
    juce::String eventId;
    juce::var payload;

    static constexpr std::optional<int> marshallingVersion = std::nullopt;

    template <typename Archive, typename Item>
    static void serialise (Archive& archive, Item& item)
    {
        archive (juce::named ("eventId", item.eventId), juce::named ("payload", item.payload));
    }
};

// The editor's window without a display: scales asked for are checked and then taken,
// as the editor takes them.
class WindowStandIn : public vt::FaceLink
{
public:
    explicit WindowStandIn (vt::ShellProcessor& s) : shell (s) {}
    bool hasFace() const override { return true; }
    void sendToFace (const juce::Identifier&, const juce::var& object) override
    {
        if (object.getDynamicObject() == nullptr) fail ("a state that is no object");
    }
    double fitScale() const override { return fit; }
    void zoomTo (double scale) override
    {
        if (! (scale >= vt::windowScale::minScale && scale <= vt::windowScale::maxScale && scale <= std::max (fit, 0.5)))
            fail ("a window scale outside the editor's limits");
        shell.winScale = scale;
    }
    void measureWindow() override {}
    double visibleFraction() const override { return 1.0; }

    vt::ShellProcessor& shell;
    double fit = 1.118;
};

// Every gesture the host sees: begun once, ended once, never ended unbegun.
class GestureCheck : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (open (index)++ != 0) fail ("a gesture begun twice");
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (open (index)-- != 1) fail ("a gesture ended that was not begun");
    }
    bool anyOpen() const
    {
        for (auto n : held)
            if (n != 0) return true;
        return false;
    }

private:
    int& open (int index)
    {
        if (index < 0 || index > 1000) fail ("a gesture on a parameter index that does not exist");
        if ((size_t) index >= held.size()) held.resize ((size_t) index + 1, 0);
        return held[(size_t) index];
    }
    std::vector<int> held;
};

struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<vt::ShellProcessor> shell;
    juce::MemoryBlock baseline;

    Rig()
    {
        std::unique_ptr<juce::AudioProcessor> made (createPluginFilter());
        shell.reset (dynamic_cast<vt::ShellProcessor*> (made.get()));
        if (shell == nullptr) fail ("the plug-in factory made no shell");
        made.release();
        shell->getStateInformation (baseline);
    }
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

void checkShell (vt::ShellProcessor& shell)
{
    if (const char* broken = fuzzing::brokenShellRule (shell)) fail (broken);
    const double scale = shell.winScale.load();
    if (scale != 0.0 && ! (scale >= vt::windowScale::minScale && scale <= vt::windowScale::maxScale))
        fail ("a stored window scale outside the limits");
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& r = rig();
    auto& shell = *r.shell;
    shell.setStateInformation (r.baseline.getData(), (int) r.baseline.getSize());

    GestureCheck gestures;
    shell.addListener (&gestures);
    {
        WindowStandIn window (shell);
        // The first byte picks how much screen there is, as hosts on small displays have.
        if (size > 0) window.fit = 0.4 + 1.6 * (data[0] / 255.0);
        vt::FaceBridge bridge (shell, window);

        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) std::min<size_t> (size, 1 << 20));
        for (const auto& line : juce::StringArray::fromLines (text))
        {
            const auto event = juce::FromVar::convert<NativeEvent> (juce::JSON::fromString (line));
            if (event.has_value() && event->eventId == "vt") bridge.onFaceMessage (event->payload);
            bridge.tick();
            checkShell (shell);
        }
        // The editor closes: its destructor ends the gestures, then the bridge goes.
        bridge.endOpenGestures();
    }
    shell.removeListener (&gestures);
    if (gestures.anyOpen()) fail ("a gesture left open after the editor closed");
    checkShell (shell);
    return 0;
}
