// The face used as a user uses it, through the built VST3 bundle in JUCE's VST3 hosting: the
// pointer and the keyboard move through xdotool on a private display, and the host hears
// what the plug-in tells it (beginEdit, performEdit, endEdit) through its parameters'
// listeners. Hosts learn that the user touched a control only from a gesture, so every edit
// must reach them framed by one, and a drag as one gesture from press to release.
// Needs a display and VT_XDOTOOL (run-face-gesture-test.sh).
//
// (JUCE's LV2 client reports no gestures at all, and its LV2 hosting hears them only from a
// UI's touch calls, which that client never makes: there is nothing to test through LV2.)
#include "HostTest.h"

#include <gtest/gtest.h>

using vt::hosttest::bundlePath;

namespace vt::hosttest
{
void handleXErrorsAsAHostDoes();
}

namespace
{
// Where the controls sit in the chassis's designed 900 x 560 pixels; the face fills the
// editor, scaled as a whole.
const juce::Point<double> thresholdKnob { 259.5, 436.0 }, powerButton { 783.5, 22.5 };

// What the host heard, in order: "begin THRESHOLD", "change THRESHOLD", "end THRESHOLD".
class HostLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostLog (juce::AudioProcessor& p) : plugin (p)
    {
        for (auto* param : plugin.getParameters()) param->addListener (this);
    }

    ~HostLog() override
    {
        for (auto* param : plugin.getParameters()) param->removeListener (this);
    }

    // The log with every run of changes of one parameter written once.
    juce::String heard() const
    {
        juce::StringArray runs;
        for (auto& line : lines)
            if (! (line.startsWith ("change") && runs.size() > 0 && runs[runs.size() - 1] == line)) runs.add (line);
        return runs.joinIntoString (", ");
    }

    int changes() const
    {
        int n = 0;
        for (auto& line : lines) n += line.startsWith ("change") ? 1 : 0;
        return n;
    }

    int size() const { return lines.size(); }
    void clear() { lines.clear(); }

private:
    // JUCE's VST3 hosting calls both on the message thread, from the plug-in's own calls.
    void parameterValueChanged (int index, float) override { add ("change", index); }
    void parameterGestureChanged (int index, bool starting) override { add (starting ? "begin" : "end", index); }

    void add (const char* what, int index) { lines.add (juce::String (what) + " " + plugin.getParameters()[index]->getName (32)); }

    juce::AudioProcessor& plugin;
    juce::StringArray lines;
};

void runMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Runs the message loop until `done` holds or `ms` have passed; says whether it holds.
bool runMessagesUntil (std::function<bool()> done, int ms)
{
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms; ! done();)
    {
        if (juce::Time::getMillisecondCounter() > end) return false;
        runMessages (20);
    }
    return true;
}

// The user at the screen: xdotool, with the editor's message loop running meanwhile.
class User
{
public:
    User (juce::String tool, juce::Component& e) : xdotool (std::move (tool)), editor (e) {}

    // Pointer moves to a point of the chassis, in screen pixels.
    juce::StringArray moveTo (juce::Point<double> designed, double upwards = 0.0) const
    {
        const auto scale = editor.getWidth() / 900.0;
        const auto at = editor.localPointToGlobal (((designed - juce::Point<double> (0.0, upwards)) * scale).roundToInt());
        return { "mousemove", juce::String (at.x), juce::String (at.y) };
    }

    bool does (juce::StringArray steps) const
    {
        steps.insert (0, xdotool);
        juce::ChildProcess tool;
        if (! tool.start (steps, 0)) return false;
        runMessagesUntil ([&] { return ! tool.isRunning(); }, 30000);
        return ! tool.isRunning() && tool.getExitCode() == 0;
    }

private:
    juce::String xdotool;
    juce::Component& editor;
};

// A drag of 36 design pixels up over the knob (a fifth of the travel, which stays inside the
// range from where the earlier actions leave Threshold), in steps, as a hand makes it.
juce::StringArray dragUp (const User& user, juce::Point<double> knob)
{
    auto steps = user.moveTo (knob);
    steps.addArray ({ "sleep", "0.2", "mousedown", "1" });
    for (int i = 1; i <= 6; ++i)
    {
        steps.addArray ({ "sleep", "0.05" });
        steps.addArray (user.moveTo (knob, 6.0 * i));
    }
    steps.addArray ({ "sleep", "0.2", "mouseup", "1" });
    return steps;
}

juce::StringArray then (juce::StringArray first, const juce::StringArray& more)
{
    first.addArray (more);
    return first;
}

struct UserAction
{
    const char* what;
    std::function<juce::StringArray (const User&)> steps;
    const char* parameter;   // its name as the host shows it
    const char* heard;       // what the host hears of it, runs of changes written once
    int leastChanges = 1;
};

// In this order: the wheel moves Threshold further off its default, the double-click takes it
// back and gives the knob the keyboard focus (its presses open no gesture: the face grabs at a
// drag's first move).
const UserAction userActions[] = {
    { "a wheel notch up over Threshold", [] (const User& u) { return then (u.moveTo (thresholdKnob), { "sleep", "0.3", "click", "4" }); },
      "THRESHOLD", "begin change end" },
    { "a double-click on Threshold",
      [] (const User& u) { return then (u.moveTo (thresholdKnob), { "sleep", "0.3", "click", "--repeat", "2", "--delay", "100", "1" }); },
      "THRESHOLD", "begin change end" },
    { "the Up arrow on the focused Threshold knob", [] (const User&) { return juce::StringArray { "key", "Up" }; }, "THRESHOLD",
      "begin change end" },
    { "a drag up on Threshold", [] (const User& u) { return dragUp (u, thresholdKnob); }, "THRESHOLD", "begin change end", 3 },
    { "a click on On/Off", [] (const User& u) { return then (u.moveTo (powerButton), { "sleep", "0.3", "click", "1" }); }, "Bypass",
      "begin change end" },
};

// "begin change end" of Bypass as the log writes it: "begin Bypass, change Bypass, end Bypass".
juce::String heardOf (const UserAction& action)
{
    auto calls = juce::StringArray::fromTokens (action.heard, false);
    for (auto& call : calls) call << " " << action.parameter;
    return calls.joinIntoString (", ");
}

// Waits for the whole of an action's traffic: until the host has heard what was expected and
// nothing more follows for a while, or until it has heard nothing new for two seconds
// (nothing expected: the latter).
void awaitTraffic (const HostLog& log, const juce::String& expected)
{
    auto quietSince = juce::Time::getMillisecondCounter();
    auto size = log.size();
    runMessagesUntil (
        [&] {
            const auto now = juce::Time::getMillisecondCounter();
            if (log.size() != size)
            {
                size = log.size();
                quietSince = now;
            }
            const auto quiet = now - quietSince;
            return (log.heard() == expected && quiet > 500) || (size > 0 && quiet > 2000);
        },
        20000);
}

struct HostedFace : ::testing::Test
{
    juce::String xdotool;

    void SetUp() override
    {
        xdotool = juce::SystemStats::getEnvironmentVariable ("VT_XDOTOOL", {});
        if (xdotool.isEmpty() || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "needs a display and VT_XDOTOOL";
        vt::hosttest::handleXErrorsAsAHostDoes();
    }
};
}   // namespace

TEST_F (HostedFace, EveryEditReachesTheVst3HostAsAGestureOfItsOwn)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);
    ASSERT_EQ (types.size(), 1) << bundlePath;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    HostLog log (*plugin);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        vt::hosttest::settledSize (*editor);
        User user (xdotool, *editor);

        // The face listens once a wheel notch over a knob reaches the host; until its first
        // state has come, it sends nothing. The notch goes up, away from the default, as the
        // first action's does: the double-click after it must have something to take back.
        const auto started = juce::Time::getMillisecondCounter();
        const bool listens = runMessagesUntil (
            [&] {
                user.does (then (user.moveTo (thresholdKnob), { "click", "4" }));
                return runMessagesUntil ([&] { return log.size() > 0; }, 1500);
            },
            90000);
        ASSERT_TRUE (listens) << "no wheel notch over Threshold reached the host in 90 s";
        awaitTraffic (log, {});
        std::printf ("the face answered after %u ms\n", juce::Time::getMillisecondCounter() - started);

        for (auto& action : userActions)
        {
            log.clear();
            ASSERT_TRUE (user.does (action.steps (user))) << action.what << ": xdotool failed";
            const auto expected = heardOf (action);
            awaitTraffic (log, expected);
            EXPECT_EQ (log.heard().toStdString(), expected.toStdString()) << action.what;
            EXPECT_GE (log.changes(), action.leastChanges) << action.what << ": " << log.heard();
        }
        editor->setVisible (false);
    }
    runMessages (200);
}
