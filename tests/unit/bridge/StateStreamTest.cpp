/*
 * Drives the bridge by hand, one tick at a time, and checks the objects that reach the fake
 * window: whether one is sent, which members it has and what it takes from the shell. Nothing goes
 * out until the ready message, which is answered at once; from then on a tick sends one object
 * while the window is seen. The peak, the face text and a change of visibility are used up by the
 * object that carries them, so the number and order of ticks matter in these tests.
 */
#include "BridgeFixture.h"

using namespace vt::test;

namespace
{

// Lists names in stored order. A var that holds no object gives an empty list, so a missing member
// shows as a text mismatch.
juce::StringArray memberNames (const juce::var& object)
{
    juce::StringArray names;
    if (auto* o = object.getDynamicObject())
        for (auto& p : o->getProperties()) names.add (p.name.toString());
    return names;
}

void makeReady (BridgeRig& rig) { rig.send (message ({ { "t", "ready" } })); }

TEST (StateStream, NothingIsSentBeforeTheFaceIsReady)
{
    BridgeRig rig;
    rig.shell.peak = 0.5f;
    for (int i = 0; i < 5; ++i) rig.bridge->tick();
    EXPECT_TRUE (rig.link.sent.isEmpty());
    EXPECT_EQ (rig.link.measurements, 5) << "the window is measured all the same";
    EXPECT_FLOAT_EQ (rig.shell.peak.load(), 0.5f) << "only a sent object takes the peak";
}

TEST (StateStream, NothingIsSentWithoutAWebView)
{
    BridgeRig rig;
    rig.link.face = false;
    // Sent with the face already missing, so even the immediate answer to ready is held back.
    makeReady (rig);
    rig.bridge->tick();
    EXPECT_TRUE (rig.link.sent.isEmpty());
}

TEST (StateStream, ObjectHasItsMembersInOrderWithTheirTypes)
{
    BridgeRig rig;
    // Set before ready, as are the two parameters, because the object examined below is the answer
    // to ready and no tick follows.
    rig.link.clip = 0.8;
    rig.send (message ({ { "t", "set" }, { "id", "bypass" }, { "v", true } }));
    rig.send (message ({ { "t", "set" }, { "id", "release" }, { "v", 250.0 } }));
    makeReady (rig);

    const auto state = rig.lastState();
    // This first answer includes "ui", and has no "shown" because the window is seen.
    EXPECT_EQ (memberNames (state).joinIntoString (","), "p,x,peak,rms,clip,bpm,playing,ppq,hasPos,ui,sr,standalone,fit,px");

    const auto p = state["p"];
    EXPECT_EQ (memberNames (p).joinIntoString (","), "threshold,range,release,bypass");
    // A cast to double would accept an integer or a bool as well, so the type is checked
    // separately from the value.
    EXPECT_TRUE (p["threshold"].isDouble());
    EXPECT_NEAR ((double) p["threshold"], -26.0, 1.0e-4);
    EXPECT_NEAR ((double) p["release"], 250.0, 1.0e-2);
    EXPECT_TRUE (p["bypass"].isBool());
    EXPECT_TRUE ((bool) p["bypass"]);

    EXPECT_EQ (memberNames (state["x"]).joinIntoString (","), "inL,gr") << "the engine's report";
    EXPECT_TRUE (state["peak"].isDouble());
    EXPECT_TRUE (state["rms"].isDouble());
    EXPECT_DOUBLE_EQ ((double) state["clip"], 0.8);
    EXPECT_DOUBLE_EQ ((double) state["bpm"], 120.0);
    EXPECT_TRUE (state["playing"].isBool());
    EXPECT_FALSE ((bool) state["playing"]);
    EXPECT_DOUBLE_EQ ((double) state["ppq"], 0.0);
    EXPECT_FALSE ((bool) state["hasPos"]);
    EXPECT_TRUE (state["ui"].isString());
    EXPECT_DOUBLE_EQ ((double) state["sr"], 0.0) << "not prepared yet";
    EXPECT_TRUE (state["standalone"].isBool());
    EXPECT_FALSE ((bool) state["standalone"]);
    EXPECT_DOUBLE_EQ ((double) state["fit"], rig.link.fit) << "the screen's largest scale";
    EXPECT_EQ ((int) state["px"], 0) << "a window whose pixels are not known";

    // The JSON the face parses keeps that order and those types.
    const auto json = juce::JSON::toString (state, true);
    EXPECT_TRUE (json.startsWith ("{\"p\": {\"threshold\": ")) << json;
    EXPECT_TRUE (json.contains ("\"bypass\": true")) << json;
}

TEST (StateStream, EachObjectTakesThePeakSinceThePreviousOne)
{
    BridgeRig rig;
    makeReady (rig);
    // Set after ready, whose own answer would otherwise have taken this peak.
    rig.shell.peak = 1.0f;
    rig.bridge->tick();
    EXPECT_DOUBLE_EQ ((double) rig.lastState()["peak"], 1.0);
    rig.bridge->tick();
    EXPECT_DOUBLE_EQ ((double) rig.lastState()["peak"], 0.0);
    rig.shell.peak = 0.25f;
    rig.bridge->tick();
    EXPECT_DOUBLE_EQ ((double) rig.lastState()["peak"], 0.25);
}

TEST (StateStream, UiTravelsOnceAfterReadyAndOnceAfterEachRestore)
{
    BridgeRig rig;
    rig.shell.setUiText ("first");
    juce::MemoryBlock saved;
    // The saved state holds "first"; the restores below bring that text back.
    rig.shell.getStateInformation (saved);

    rig.bridge->tick();   // before ready: the stamp is noted, nothing sent
    makeReady (rig);
    EXPECT_EQ (rig.lastState()["ui"].toString(), "first");
    rig.bridge->tick();
    EXPECT_FALSE (rig.lastState().hasProperty ("ui"));

    rig.shell.setUiText ("changed by the face");
    // A restore marks the text to be sent again, once, with the next object.
    rig.shell.setStateInformation (saved.getData(), (int) saved.getSize());
    rig.bridge->tick();
    EXPECT_EQ (rig.lastState()["ui"].toString(), "first") << "the restored text";
    rig.bridge->tick();
    EXPECT_FALSE (rig.lastState().hasProperty ("ui"));

    // Two restores within one tick give one object with "ui".
    rig.shell.setStateInformation (saved.getData(), (int) saved.getSize());
    rig.shell.setStateInformation (saved.getData(), (int) saved.getSize());
    rig.bridge->tick();
    // The text was already "first" before these two restores, so it is the restore that sends it
    // and not a difference in the text.
    EXPECT_TRUE (rig.lastState().hasProperty ("ui"));
    rig.bridge->tick();
    EXPECT_FALSE (rig.lastState().hasProperty ("ui"));
}

TEST (StateStream, TheWindowIsMeasuredOftenAfterOpenOrResizeThenOnceASecond)
{
    BridgeRig rig;
    for (int i = 0; i < 300; ++i) rig.bridge->tick();
    // The first 150 ticks measure each time; the other 150 measure on each 30th tick, which gives
    // 150 / 30 = 5.
    EXPECT_EQ (rig.link.measurements, 150 + 5);   // then at ticks 150, 180, 210, 240, 270

    // Starts the run of 150 frequent measurements again. The counter is cleared afterwards, so
    // only measurements made by ticks are counted.
    rig.bridge->windowResized();
    rig.link.measurements = 0;
    for (int i = 0; i < 150; ++i) rig.bridge->tick();
    EXPECT_EQ (rig.link.measurements, 150);
}

TEST (StateStream, ParameterChangesAndPreparationShowInTheNextObject)
{
    BridgeRig rig;
    makeReady (rig);
    auto* threshold = rig.shell.apvts.getParameter ("threshold");
    // The call takes a value from 0 to 1, so -50 is converted through the parameter's own range
    // first.
    threshold->setValueNotifyingHost (threshold->convertTo0to1 (-50.0f));   // host automation
    rig.shell.setRateAndBufferSizeDetails (48000.0, 256);                   // as a host does before preparing
    rig.shell.prepareToPlay (48000.0, 256);
    rig.bridge->tick();
    EXPECT_NEAR ((double) rig.lastState()["p"]["threshold"], -50.0, 1.0e-3);
    EXPECT_DOUBLE_EQ ((double) rig.lastState()["sr"], 48000.0);
}

// A window no one sees gets one object saying so and then nothing, the peak and a restored
// face text kept for the face; seen again, the stream resumes at once with both.
TEST (StateStream, RestsWhileTheWindowIsNotSeen)
{
    BridgeRig rig;
    rig.shell.setUiText ("restored");
    juce::MemoryBlock saved;
    rig.shell.getStateInformation (saved);
    makeReady (rig);
    // The answer to ready already took the "ui" member, and this tick makes the one measurement
    // counted further down.
    rig.bridge->tick();
    EXPECT_FALSE (rig.lastState().hasProperty ("shown")) << "nothing to say while seen";

    rig.link.seen = false;
    // Counted from here, the ten unseen ticks may add one object: the notice that the window is
    // hidden.
    const auto before = rig.link.sent.size();
    for (int i = 0; i < 10; ++i) rig.bridge->tick();
    ASSERT_EQ (rig.link.sent.size(), before + 1);
    EXPECT_FALSE ((bool) rig.lastState()["shown"]);
    EXPECT_EQ (rig.link.measurements, 1) << "an unseen window is not measured";

    // The peak and the restore both arrive while hidden; the tick below must send nothing and must
    // not use up either of them.
    rig.shell.peak = 0.75f;
    rig.shell.setUiText ("changed by the face");
    rig.shell.setStateInformation (saved.getData(), (int) saved.getSize());
    rig.bridge->tick();
    EXPECT_EQ (rig.link.sent.size(), before + 1);

    rig.link.seen = true;
    // One object carries everything held back: "shown" as true, the peak of 0.75 and the restored
    // text.
    rig.bridge->tick();
    ASSERT_EQ (rig.link.sent.size(), before + 2);
    const auto resumed = rig.lastState();
    EXPECT_TRUE ((bool) resumed["shown"]);
    EXPECT_FLOAT_EQ ((float) (double) resumed["peak"], 0.75f);
    EXPECT_EQ (resumed["ui"].toString(), "restored");
    rig.bridge->tick();
    // The return to view is announced once, after which the member is left out again.
    EXPECT_FALSE (rig.lastState().hasProperty ("shown"));
}

TEST (StateStream, APageThatStartsUnseenIsToldSo)
{
    BridgeRig rig;
    rig.link.seen = false;
    // An unseen tick before ready sends nothing, and it must not count as having told the page:
    // the answer to ready still has to carry "shown" as false.
    rig.bridge->tick();
    makeReady (rig);
    ASSERT_EQ (rig.link.sent.size(), 1);
    EXPECT_FALSE ((bool) rig.lastState()["shown"]);
    EXPECT_TRUE (rig.lastState().hasProperty ("ui"));
}

TEST (StateStream, TheStandaloneProgramSaysSo)
{
    // Must come before the rig, since the shell takes its type when it is constructed.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    {
        BridgeRig rig;
        makeReady (rig);
        rig.bridge->tick();
        for (auto& state : rig.link.sent)
        {
            EXPECT_TRUE ((bool) state["standalone"]);
            EXPECT_DOUBLE_EQ ((double) state["fit"], 0.0) << "every size offered: the program keeps its window on the screen";
        }
        // One object answers ready and one comes from the tick. Without this count the loop above
        // would pass on an empty list.
        EXPECT_EQ (rig.link.sent.size(), 2);
    }
    // Put back so that shells made by later tests are not standalone.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
}

}   // namespace
