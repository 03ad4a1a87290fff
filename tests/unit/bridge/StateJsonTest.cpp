/*
 * Holds the direct JSON writer to JUCE's own output: the same values are written both ways and the
 * strings must match character for character, which covers member order, spacing, escapes and
 * number form. Single numbers come first, then the chained JsonText calls, then whole state
 * objects, where referenceState builds a tree of vars from the same shell that stateObjectJson
 * reads. No expected text is spelled out; it comes from juceText.
 */
#include "bridge/JsonText.h"
#include "bridge/StateObject.h"

#include "BridgeFixture.h"

#include <limits>
#include <random>

using namespace vt;
using namespace vt::test;

namespace
{

// JUCE's own text for a tree of values: what the state stream sent before it wrote its text
// directly, and what the face's parser has always read.
juce::String juceText (const juce::var& v) { return juce::JSON::toString (v, true); }

// Writes into a memory stream, so one number can be compared with no object around it.
juce::String numberText (double v)
{
    juce::MemoryOutputStream out;
    JsonText::writeNumber (out, v);
    return out.toString();
}

TEST (StateJson, NumbersReadAsJuceWritesThem)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Values where number text is likely to change form: signed zero, both sides of 1.0e-5 and of
    // 1.0e6, the edge of the 32-bit integers, doubles a single step away from 3 and from 1, floats
    // widened to double, and the values that are not finite.
    const double edges[] = { 0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             120.0,
                             48000.0,
                             44100.0,
                             0.25,
                             -26.0,
                             250.0,
                             1.118,
                             0.1,
                             1.0 / 3.0,
                             -2.0 / 3.0,
                             1.0e-5,
                             1.00001e-5,
                             9.99e-6,
                             -1.0e-5,
                             999999.5,
                             999999.0,
                             1.0e6,
                             -1.0e6,
                             1.0e7,
                             1.0e-7,
                             2147483647.0,
                             -2147483648.5,
                             3.0000000000000004,
                             0.9999999999999999,
                             (double) 0.1f,
                             (double) -80.0f,
                             (double) 1.0e-3f,
                             nan,
                             inf,
                             -inf };
    for (auto v : edges) EXPECT_EQ (numberText (v), juceText (v)) << v;

    // Single-precision levels and settings widened to double, and doubles, over every scale.
    std::mt19937 random (17);
    // Drawing the exponent evenly gives each power of ten from 1.0e-9 to 1.0e8 an equal share;
    // drawing the value itself evenly would make nearly all of them large. A mantissa of 0.5 with
    // an exponent of -3 gives 0.0005. The generator's seed is fixed, so a failure can be repeated.
    std::uniform_real_distribution<double> exponent (-9.0, 8.0), mantissa (-1.0, 1.0);
    for (int i = 0; i < 20000; ++i)
    {
        const auto v = mantissa (random) * std::pow (10.0, exponent (random));
        EXPECT_EQ (numberText (v), juceText (v)) << v;
        // Passing through float changes the digits to be written: 0.1 comes back as
        // 0.10000000149011612.
        EXPECT_EQ (numberText ((double) (float) v), juceText ((double) (float) v)) << v;
    }
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    return message (members);   // the fixture's builder: members in the order given
}

TEST (StateJson, ObjectsAndValuesReadAsJuceWritesThem)
{
    juce::DynamicObject report;
    report.setProperty ("type", "meter");
    report.setProperty ("n", 3);
    // The cast applies before the shift, so 1099511627776 is computed in 64 bits; it does not fit
    // an int and tests the wider integer type.
    report.setProperty ("big", (juce::int64) 1 << 40);
    report.setProperty ("on", true);
    report.setProperty ("level", -12.5);
    report.setProperty ("list", juce::Array<juce::var> { 1, 2.5, "a" });
    report.setProperty ("odd \"key\"", 0.0);
    // A void value keeps its member, written as null, and is not left out.
    report.setProperty ("nothing", juce::var());

    // The literal is split after its last escape because a hex escape takes in every hex digit
    // that follows, and the 26 would otherwise become part of it.
    const juce::String ui
        = "Lite \xc2\xb7 \"quoted\"\\ \n\ttab \x01 \xe2\x88\x92"
          "26 dB";
    JsonText json;
    // Calls must follow the order of the expected tree below, since the comparison is of text.
    json.begin ("inner").number ("a", 0.5).end();
    json.begin ("empty").end();
    json.begin ("x").members (report).end();
    json.text ("ui", juce::String::fromUTF8 (ui.toRawUTF8())).text ("plain", "meter").text ("none", {});
    json.integer ("px", -7).flag ("f", false).value ("v", 2.0);

    // The report lives on the stack, and a var would delete it when its reference count fell to
    // zero, so the tree gets a heap copy to own.
    auto* reportCopy = new juce::DynamicObject (report);
    const auto expected = object ({ { "inner", object ({ { "a", 0.5 } }) },
                                    { "empty", new juce::DynamicObject() },
                                    { "x", reportCopy },
                                    { "ui", juce::String::fromUTF8 (ui.toRawUTF8()) },
                                    { "plain", "meter" },
                                    { "none", juce::String() },
                                    { "px", -7 },
                                    { "f", false },
                                    { "v", 2.0 } });
    EXPECT_EQ (json.finish(), juceText (expected));
}

// The state object as the stream built it before, member by member, from the same values.
juce::var referenceState (ShellProcessor& shell, const StateExtras& extras, float peak)
{
    // Nothing owns this object until it becomes the "p" member of state below.
    auto* p = new juce::DynamicObject();
    std::vector<float> values (shell.config.params.size());
    // Fills one float per parameter in the order of the configuration, so the vector must be as
    // long as params.
    shell.readValues (values.data());
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& spec = shell.config.params[i];
        // The kind decides the JSON type: a Toggle at 0.7 becomes true and one at exactly 0.5
        // false, a Choice at 1.6 becomes the integer 2, and a Float is widened to double
        // unrounded.
        switch (spec.kind)
        {
            case ParamKind::Toggle: p->setProperty (spec.id, values[i] > 0.5f); break;
            case ParamKind::Choice: p->setProperty (spec.id, juce::roundToInt (values[i])); break;
            case ParamKind::Float: p->setProperty (spec.id, (double) values[i]); break;
        }
    }
    auto* report = new juce::DynamicObject();
    // Takes a reference before the engine sees the object, so a var made and dropped inside report
    // cannot delete it.
    juce::var reportVar (report);
    shell.engine->report (*report);

    auto* state = new juce::DynamicObject();
    juce::var stateVar (state);
    state->setProperty ("p", p);
    state->setProperty ("x", reportVar);
    state->setProperty ("peak", (double) peak);
    state->setProperty ("rms", (double) shell.rms.load());
    state->setProperty ("clip", extras.clip);
    state->setProperty ("bpm", (double) shell.bpm.load());
    state->setProperty ("playing", shell.playing.load());
    state->setProperty ("ppq", shell.ppq.load());
    state->setProperty ("hasPos", shell.hasPosition.load());
    // Left out completely when not asked for; its place between hasPos and sr counts when it is
    // there.
    if (extras.withUi) state->setProperty ("ui", shell.getUiText());
    state->setProperty ("sr", shell.getSampleRate());
    const auto standalone = shell.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    state->setProperty ("standalone", standalone);
    // In a standalone program this is 0.0 whatever extras.fit holds.
    state->setProperty ("fit", standalone ? 0.0 : extras.fit);
    state->setProperty ("px", extras.px);
    // Three states: unset leaves the member out, while false and true are both written.
    if (extras.shown) state->setProperty ("shown", *extras.shown);
    return stateVar;
}

struct StateCase
{
    const char* what;
    float peak, rms, bpm;
    bool playing, hasPos;
    double ppq;
    StateExtras extras;
    // Null leaves the shell's text as it was; an empty string is set like any other.
    const char* ui;
    bool prepared;
};

TEST (StateJson, StateTextIsTheOldBuildersTextForTheSameValues)
{
    StateExtras withUi;
    withUi.withUi = true;
    StateExtras hidden;
    hidden.shown = false;
    hidden.clip = 0.8;
    hidden.fit = 1.118;
    hidden.px = 1350;
    StateExtras shownAgain;
    shownAgain.shown = true;

    // Between them the cases cover each optional member present and absent, both values of the
    // flags, a shell that was never prepared, levels below 1.0e-5, and a face text that is itself
    // JSON, so its quotes and backslash must be escaped.
    const StateCase cases[] = {
        { "at rest, as opened", 0.0f, 0.0f, 120.0f, false, false, 0.0, withUi, "", false },
        { "playing", 0.8912f, 0.2511f, 133.5f, true, true, 17.25390625, {}, nullptr, true },
        { "full scale, a face text to escape", 1.0f, 1.0e-6f, 87.0f, false, true, 1.0e7, withUi,
          "{\"slot\":\"A\",\"note\":\"Lite \xc2\xb7 Free\\n\"}", true },
        { "unseen, then seen", 3.0e-7f, 0.5f, 60.0f, true, false, 0.0, hidden, nullptr, true },
        { "seen again", 0.125f, 0.0625f, 240.0f, false, false, 4.0, shownAgain, nullptr, true },
    };

    for (const auto& c : cases)
    {
        BridgeRig rig;
        auto* threshold = rig.shell.apvts.getParameter ("threshold");
        threshold->setValueNotifyingHost (threshold->convertTo0to1 (-37.3f));
        rig.send (message ({ { "t", "set" }, { "id", "bypass" }, { "v", c.playing } }));
        if (c.prepared)
        {
            // JUCE's getSampleRate returns the rate stored by this call, not the one passed to
            // prepareToPlay, so "sr" depends on it.
            rig.shell.setRateAndBufferSizeDetails (44100.0, 256);
            rig.shell.prepareToPlay (44100.0, 256);
        }
        if (c.ui != nullptr) rig.shell.setUiText (juce::String::fromUTF8 (c.ui));
        // Set after preparation and the bypass message, so that neither can disturb the values
        // being compared.
        rig.shell.rms = c.rms;
        rig.shell.bpm = c.bpm;
        rig.shell.playing = c.playing;
        rig.shell.hasPosition = c.hasPos;
        rig.shell.ppq = c.ppq;
        rig.shell.peak = c.peak;

        // The peak goes in as an argument because stateObjectJson leaves the shell's own at zero;
        // the other values are read from the shell by both builders.
        const auto expected = juceText (referenceState (rig.shell, c.extras, c.peak));
        EXPECT_EQ (stateObjectJson (rig.shell, c.extras), expected) << c.what;
        EXPECT_EQ (rig.shell.peak.load(), 0.0f) << c.what << ": the object takes the peak";
    }
}

TEST (StateJson, TheStandaloneProgramsTextSaysSo)
{
    // JUCE reads this type when a processor is constructed, so it must be set before the rig is
    // made.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    {
        BridgeRig rig;
        StateExtras extras;
        // Must not show in the text: a standalone program reports a fit of 0.0 in its place.
        extras.fit = 1.5;
        EXPECT_EQ (stateObjectJson (rig.shell, extras), juceText (referenceState (rig.shell, extras, 0.0f)));
    }
    // The setting stays until changed, and later tests would otherwise build standalone shells.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
}

}   // namespace
