/*
 * Feeds message objects to the bridge through a BridgeRig and checks what comes out at its edges:
 * parameter values, the gestures and changes the host recorder saw, the face text, the engine's
 * messages and the objects given to the fake window. Tables of independent cases build a fresh rig
 * for each case, so no open gesture or log entry carries over; tests about sequences keep one rig
 * and send to it in order. The numbers in the expected gesture strings are parameter indexes:
 * threshold 0, range 1, release 2, bypass 3.
 */
#include "BridgeFixture.h"

#include <limits>
#include <vector>

using namespace vt::test;

namespace
{

TEST (FaceMessages, SetMovesTheParameterWithinItsRange)
{
    struct Case
    {
        const char* id;
        juce::var v;
        float expected;
    };
    const Case cases[] = {
        { "threshold", -40.0, -40.0f }, { "threshold", -120.0, -80.0f },   // below the range: its minimum
        { "threshold", 12, 0.0f },                                         // integers count, above the range: its maximum
        { "release", 1000.0, 1000.0f }, { "bypass", true, 1.0f },        { "bypass", false, 0.0f },
    };
    for (auto& c : cases)
    {
        BridgeRig rig;
        rig.send (message ({ { "t", "set" }, { "id", c.id }, { "v", c.v } }));
        // The plain value is in the parameter's own units, so bypass reads as 1.0 or 0.0; the
        // tolerance leaves room for float rounding.
        EXPECT_NEAR (rig.plain (c.id), c.expected, 1.0e-3f) << c.id << " " << c.v.toString();
        // One set gives exactly one change, and the case that sends bypass false is held to that
        // too. ASSERT ends the whole test at the first failure, not just this case.
        ASSERT_EQ (rig.host.changes.size(), 1) << "the host is told of the change";
    }
}

TEST (FaceMessages, SetOutsideAGrabIsAGestureOfItsOwn)
{
    // The wheel, keys, double-click and the On/Off switch send "set" alone; a drag frames its
    // sets with "grab". Either way the host sees every change inside a gesture.
    struct Case
    {
        const char* name;
        std::vector<juce::var> messages;
        const char* expected;
    };
    // These two only build messages; the loop below sends them later, in the order of the case's
    // vector.
    auto set = [] (const char* id, juce::var v) { return message ({ { "t", "set" }, { "id", id }, { "v", v } }); };
    auto grab = [] (const char* id, bool on) { return message ({ { "t", "grab" }, { "id", id }, { "v", on } }); };
    // A grab covers only the parameter it names. With threshold held, a set of release gets its
    // own "begin 2,change 2,end 2" between "begin 0" and "end 0", while a set of threshold adds a
    // bare "change 0". In the last case neither the NaN nor the unknown id may open a gesture, so
    // the expected text is empty.
    const Case cases[] = {
        { "a set alone", { set ("threshold", -30.0) }, "begin 0,change 0,end 0" },
        { "a switch", { set ("bypass", true) }, "begin 3,change 3,end 3" },
        { "two sets alone", { set ("range", 20.0), set ("range", 22.0) }, "begin 1,change 1,end 1,begin 1,change 1,end 1" },
        { "sets inside a grab",
          { grab ("threshold", true), set ("threshold", -30.0), set ("threshold", -31.0), grab ("threshold", false) },
          "begin 0,change 0,change 0,end 0" },
        { "a set of another parameter during a grab",
          { grab ("threshold", true), set ("release", 300.0), grab ("threshold", false) },
          "begin 0,begin 2,change 2,end 2,end 0" },
        { "a set after the grab ended",
          { grab ("threshold", true), grab ("threshold", false), set ("threshold", -30.0) },
          "begin 0,end 0,begin 0,change 0,end 0" },
        { "an unusable set", { set ("threshold", std::numeric_limits<double>::quiet_NaN()), set ("nosuch", 1.0) }, "" },
    };
    for (auto& c : cases)
    {
        BridgeRig rig;
        for (auto& m : c.messages) rig.send (m);
        // Uses sequence, since log leaves out the changes and could not show one that fell outside
        // its begin and end.
        EXPECT_EQ (rig.host.sequence.joinIntoString (","), c.expected) << c.name;
        EXPECT_TRUE (rig.bridge->openGestures().isEmpty()) << c.name;
    }
}

TEST (FaceMessages, UnusableMessagesChangeNothingAndAnswerNothing)
{
    const auto inf = std::numeric_limits<double>::infinity();
    // The entries spoil one thing at a time: the letter case of a name, the type of a value, an
    // unknown id, a number that is not finite, a missing value, and finally messages that are not
    // objects. The type rules differ by message: an integer is accepted by set, but a grab with 1
    // instead of true is ignored.
    const juce::var unusable[] = {
        message ({ { "t", "Set" }, { "id", "threshold" }, { "v", -40.0 } }),
        message ({ { "t", "set" }, { "id", "threshold" }, { "v", "-40" } }),
        message ({ { "t", "set" }, { "id", "THRESHOLD" }, { "v", -40.0 } }),
        message ({ { "t", "set" }, { "id", "nosuch" }, { "v", -40.0 } }),
        message ({ { "t", "set" }, { "id", "threshold" }, { "v", inf } }),
        message ({ { "t", "set" }, { "id", "threshold" }, { "v", std::numeric_limits<double>::quiet_NaN() } }),
        message ({ { "t", "set" }, { "id", "threshold" } }),
        message ({ { "t", "grab" }, { "id", "threshold" }, { "v", 1 } }),
        message ({ { "t", "grab" }, { "id", "nosuch" }, { "v", true } }),
        message ({ { "t", "ui" }, { "v", 42 } }),
        message ({ { "t", "zoom" }, { "v", "1.5" } }),
        message ({ { "t", "zoom" }, { "v", inf } }),
        message ({ { "t", "Ready" } }),
        message ({ { "t", "nonsense" }, { "v", 1 } }),
        message ({ { "t", 7 } }),
        juce::var ("ready"),
        juce::var (3.0),
        juce::var(),
    };
    for (auto& m : unusable)
    {
        BridgeRig rig;
        // Gives the text a known value, so a wrongly accepted "ui" message would show. The zero
        // state changes expected below also mean that this direct call does not notify the host.
        rig.shell.setUiText ("kept");
        rig.send (m);
        // -26 is the value threshold has in a fresh rig, and differs from the -40 that several of
        // these messages carry.
        EXPECT_NEAR (rig.plain ("threshold"), -26.0f, 1.0e-3f) << juce::JSON::toString (m, true);
        EXPECT_TRUE (rig.host.changes.isEmpty()) << juce::JSON::toString (m, true);
        EXPECT_TRUE (rig.host.log.isEmpty()) << juce::JSON::toString (m, true);
        EXPECT_EQ (rig.host.stateChanges, 0) << juce::JSON::toString (m, true);
        EXPECT_EQ (rig.shell.getUiText(), "kept");
        EXPECT_TRUE (rig.link.sent.isEmpty()) << "no answer";
        EXPECT_TRUE (rig.link.zooms.isEmpty());
        // Catches "Ready" and the bare string "ready" being taken for the real message, which must
        // be an object with the exact name.
        EXPECT_FALSE (rig.bridge->isReady());
        EXPECT_TRUE (rig.engine().messages.isEmpty());
    }
}

TEST (FaceMessages, GrabsPairAndNeverNest)
{
    BridgeRig rig;
    auto grab = [&] (const char* id, bool on) { rig.send (message ({ { "t", "grab" }, { "id", id }, { "v", on } })); };

    grab ("threshold", false);   // release without a grab: nothing
    grab ("threshold", true);
    grab ("threshold", true);   // repeated grab: not nested
    rig.send (message ({ { "t", "set" }, { "id", "threshold" }, { "v", -30.0 } }));
    grab ("threshold", false);
    grab ("threshold", false);

    // Six messages, one pair: the bridge remembers which parameters are held, so a second grab and
    // an unmatched release never reach the host.
    EXPECT_EQ (rig.host.log.joinIntoString (","), "begin 0,end 0");
    EXPECT_EQ (rig.host.changes.size(), 1);
    EXPECT_TRUE (rig.bridge->openGestures().isEmpty());
}

TEST (FaceMessages, GesturesLeftOpenEndWhenTheBridgeGoes)
{
    BridgeRig rig;
    rig.send (message ({ { "t", "grab" }, { "id", "threshold" }, { "v", true } }));
    rig.send (message ({ { "t", "grab" }, { "id", "bypass" }, { "v", true } }));
    EXPECT_EQ (rig.bridge->openGestures().size(), 2);

    // The bridge is destroyed here by hand because ~BridgeRig removes the host recorder before its
    // members go, and the closing gestures would then be missed. They end in the order they began:
    // 0, then 3.
    rig.bridge.reset();
    EXPECT_EQ (rig.host.log.joinIntoString (","), "begin 0,begin 3,end 0,end 3");
}

TEST (FaceMessages, GesturesLeftOpenEndWhenTheFaceStartsAgain)
{
    // A reloaded page, or a restarted web process, never sends the releases it owed.
    BridgeRig rig;
    rig.send (message ({ { "t", "grab" }, { "id", "threshold" }, { "v", true } }));
    rig.send (message ({ { "t", "grab" }, { "id", "bypass" }, { "v", true } }));
    // The ready message closes what the previous page left open, oldest first, and empties the
    // list of held parameters.
    rig.send (message ({ { "t", "ready" } }));
    EXPECT_EQ (rig.host.log.joinIntoString (","), "begin 0,begin 3,end 0,end 3");
    EXPECT_TRUE (rig.bridge->openGestures().isEmpty());

    // If threshold were still listed as held, this grab would be swallowed as a repeat and no
    // second "begin 0" would appear.
    rig.send (message ({ { "t", "grab" }, { "id", "threshold" }, { "v", true } }));
    EXPECT_EQ (rig.host.log.joinIntoString (","), "begin 0,begin 3,end 0,end 3,begin 0") << "the new page grabs afresh";
}

TEST (FaceMessages, NewFaceTextTellsTheHostTheStateChanged)
{
    BridgeRig rig;
    struct Step
    {
        juce::var text;
        int changes;
    };
    // The counts are running totals over one rig. The second "a" equals the stored text and adds
    // nothing, and 42 is not a string and is ignored; the empty string is a valid text that
    // differs from "b", so it takes the total from 2 to 3.
    const Step steps[] = { { "a", 1 }, { "a", 1 }, { "b", 2 }, { 42, 2 }, { "", 3 } };
    for (auto& step : steps)
    {
        rig.send (message ({ { "t", "ui" }, { "v", step.text } }));
        EXPECT_EQ (rig.host.stateChanges, step.changes) << step.text.toString();
    }
    EXPECT_TRUE (rig.host.changes.isEmpty()) << "no parameter moved";
}

TEST (FaceMessages, UiTextIsStoredUpToItsLimit)
{
    BridgeRig rig;
    rig.send (message ({ { "t", "ui" }, { "v", "{\"size\":\"1.25\"}" } }));
    EXPECT_EQ (rig.shell.getUiText(), "{\"size\":\"1.25\"}");

    rig.send (message ({ { "t", "ui" }, { "v", juce::String::repeatedString ("x", 9000) } }));
    // A text that is too long is shortened and not refused: 9000 characters go in and 8000 are
    // kept.
    EXPECT_EQ (rig.shell.getUiText().length(), 8000);
    EXPECT_TRUE (rig.link.sent.isEmpty()) << "the text is not echoed";
}

TEST (FaceMessages, MsgReachesTheEngineUnchanged)
{
    BridgeRig rig;
    const auto payload = message ({ { "kind", "listen" }, { "on", true } });
    rig.send (message ({ { "t", "msg" }, { "v", payload } }));
    // Has no "v" at all; unlike a set without a value, it is still delivered.
    rig.send (message ({ { "t", "msg" } }));

    ASSERT_EQ (rig.engine().messages.size(), 2);
    // Compared as JSON text because two vars holding objects are equal only when they hold the
    // same object, and here the content is what counts.
    EXPECT_EQ (juce::JSON::toString (rig.engine().messages[0]), juce::JSON::toString (payload));
    EXPECT_TRUE (rig.engine().messages[1].isVoid()) << "a missing value is passed on as missing";
}

TEST (FaceMessages, ZoomAsksForALimitedScaleThatFitsTheScreen)
{
    struct Case
    {
        juce::var v;
        double fit;
        double expected;
    };
    // The request is held between 0.5 and 2.0, and the screen's fit then has the last word. So
    // 10.0 becomes 2.0 where 5.0 would fit but 1.118 where only that fits, and 0.1 rises to 0.5
    // unless the fit is 0.4, which wins even over the minimum.
    const Case cases[] = {
        { 1.25, 2.0, 1.25 }, { 10.0, 5.0, 2.0 }, { 10.0, 1.118, 1.118 }, { 0.1, 2.0, 0.5 },
        { 0.1, 0.4, 0.4 },   { 2, 3.0, 2.0 },    { 3.0, 2.5, 2.0 },   // never past the editor's own limit of twice the designed size
    };
    for (auto& c : cases)
    {
        BridgeRig rig;
        // Must be set before the message, since the answer is worked out while it is handled.
        rig.link.fit = c.fit;
        rig.send (message ({ { "t", "zoom" }, { "v", c.v } }));
        ASSERT_EQ (rig.link.zooms.size(), 1);
        EXPECT_DOUBLE_EQ (rig.link.zooms[0], c.expected) << c.v.toString();
    }
}

TEST (FaceMessages, ReadyAnswersAtOnceWithTheFaceText)
{
    BridgeRig rig;
    rig.send (message ({ { "t", "ready" } }));
    // No tick has run, so this object was sent while the ready message was being handled.
    ASSERT_EQ (rig.link.sent.size(), 1);
    EXPECT_EQ (rig.link.events[0], "vtState");
    // Checked apart from the value, because a missing member would also read as an empty string.
    EXPECT_TRUE (rig.lastState().hasProperty ("ui"));
    EXPECT_EQ (rig.lastState()["ui"].toString(), "") << "present even when empty";

    rig.send (message ({ { "t", "ready" } }));   // a reloaded page starts again
    EXPECT_EQ (rig.link.sent.size(), 2);
    EXPECT_TRUE (rig.lastState().hasProperty ("ui"));
}

}   // namespace
