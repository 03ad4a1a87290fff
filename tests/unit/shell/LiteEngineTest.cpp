/*
 * Checks the layer that lets an engine with the full settings run from a short list of four. A
 * mapping starts from a base array of full settings and copies each routed value over its slot;
 * LiteEngine applies it and passes the calls on to the engine it owns. A probe engine that logs
 * its calls stands in for the gate, and the last test uses the engine the shell configuration
 * makes.
 */
#include "GateLiteMapping.h"
#include "GateSpecs.h"
#include "LiteEngine.h"
#include "ProbeEngine.h"
#include "ShellProcessor.h"

#include <gtest/gtest.h>

using namespace vt;

TEST (LiteMapping, RoutesTheFourIntoTheFullDefaults)
{
    const auto mapping = gate::makeLiteMapping();
    const float lite[] = { -40.0f, 60.0f, 500.0f, 1.0f };
    // The filler -999 is no expected value, so a slot that mapInto leaves unwritten fails the
    // comparison below.
    std::vector<float> full (gate::numSettings, -999.0f);
    mapping.mapInto (lite, full.data());

    auto specs = gate::gateSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
    {
        float expected = specs[i].def;
        switch (i)
        {
            case gate::threshold: expected = -40.0f; break;
            case gate::range: expected = 60.0f; break;
            case gate::release: expected = 500.0f; break;
            case gate::bypass: expected = 1.0f; break;
            // Mode and ext have no route and must be 0: plain Gate with the external key off.
            case gate::mode:
            case gate::ext: expected = 0.0f; break;
            default: break;
        }
        EXPECT_EQ (full[i], expected) << specs[i].id;
    }
}

TEST (LiteMapping, LaterRouteToTheSameSlotWins)
{
    LiteMapping mapping;
    mapping.base = { 1.0f, 2.0f };
    // The first argument is the index in the short list, the second the slot in the full one. Both
    // routes aim at slot 1, and slot 0 keeps its base value.
    mapping.addRoute (0, 1).addRoute (1, 1);
    const float lite[] = { 7.0f, 9.0f };
    float full[2] = {};
    mapping.mapInto (lite, full);
    EXPECT_EQ (full[0], 1.0f);
    EXPECT_EQ (full[1], 9.0f);
}

TEST (LiteEngine, ForwardsEverythingButMidi)
{
    test::ProbeEngine::Log log;
    auto probe = std::make_unique<test::ProbeEngine> (log);
    // Ownership moves into lite below; this pointer stays usable as long as lite lives.
    auto* inner = probe.get();
    inner->latency = 33;
    inner->saved = "stored";
    LiteEngine lite (gate::makeLiteMapping(), std::move (probe));

    const float settings[] = { -30.0f, 20.0f, 100.0f, 0.0f };
    lite.prepare (44100.0, 256, 2);
    EXPECT_EQ (log.prepares, 1);
    EXPECT_EQ (lite.measureLatency (settings), 33);
    EXPECT_EQ (lite.latencySamples(), 33);

    const float side[4] = {};
    lite.setSideChain (side, side);
    // The same pointer must arrive, not a copy of the samples.
    EXPECT_EQ (log.sideLeft, side);

    juce::AudioBuffer<float> b (2, 16);
    b.clear();
    lite.process (b, settings, {});
    ASSERT_EQ (log.lastSettings.size(), 4u);
    EXPECT_EQ (log.lastSettings[0], -30.0f);   // the full array's first four: threshold, range, attack, hold
    EXPECT_EQ (log.lastSettings[1], 20.0f);
    // Slot 2 is attack at its default of 0.1 ms; the 100 in the short list is release, which goes
    // to slot 4.
    EXPECT_FLOAT_EQ (log.lastSettings[2], 0.1f);

    juce::DynamicObject report;
    lite.report (report);
    EXPECT_TRUE (report.hasProperty ("probe"));
    EXPECT_EQ (lite.saveData(), "stored");
    lite.loadData ("back");
    EXPECT_EQ (log.loaded, "back");
    lite.idle (settings);
    EXPECT_EQ (log.idles, 1);
    lite.clearAudio();
    EXPECT_EQ (log.resets, 1);
    inner->tail = 0.25;
    EXPECT_EQ (lite.tailSeconds (settings), 0.25);

    juce::MidiBuffer midi;
    lite.processMidi (midi, 16, settings, {});
    EXPECT_EQ (log.midis, 0);
}

TEST (LiteEngine, ProductEngineReportsTheLookAheadLatency)
{
    auto config = makeShellConfig();
    auto engine = config.makeEngine();
    engine->prepare (48000.0, 512, 2);
    // None of the four is a look-ahead time, so the latency below comes from the default.
    const float lite[] = { -26.0f, 40.0f, 180.0f, 0.0f };
    EXPECT_EQ (engine->measureLatency (lite), 96);   // 2 ms at 48 kHz
    EXPECT_EQ (engine->latencySamples(), 96);
}
