// The audio thread processes while the message thread reports, sends face messages and
// reads the latency, as the shell and the editor do. Run under ThreadSanitizer with
// --gtest_filter=*Concurrency*.
#include "GateLiteMapping.h"
#include "GateRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace gate::test;

namespace
{

// Runs 3000 blocks on a second thread while this one keeps calling report, handleMessage and
// latencySamples until the done flag is set. The engine is prepared and its latency measured
// before the thread starts, so both sides begin from a settled 96 samples. The audio loop varies
// threshold, bypass and input to keep the gate's state changing under the reader.
TEST (EngineConcurrency, ProcessOnOneThreadReportAndMessagesOnAnother)
{
    vt::LiteEngine engine (gate::makeLiteMapping(), std::make_unique<gate::Engine>());
    engine.prepare (48000.0, 256, 2);
    float lite[] = { -26.0f, 40.0f, 180.0f, 0.0f };
    ASSERT_EQ (engine.measureLatency (lite), 96);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        const auto tone = sine (256, 440.0, 0.2);
        float settings[] = { -26.0f, 40.0f, 180.0f, 0.0f };
        for (int block = 0; block < 3000; ++block)
        {
            // The tone peaks at about -14 dBFS, which lies between the two thresholds.
            settings[0] = block % 200 < 100 ? -26.0f : -10.0f;   // opens and shuts
            settings[3] = block % 500 < 250 ? 0.0f : 1.0f;
            for (int ch = 0; ch < 2; ++ch) std::copy (tone.begin(), tone.end(), buffer.getWritePointer (ch));
            if (block % 4 == 0) buffer.clear();
            engine.setSideChain (nullptr, nullptr);
            engine.process (buffer, settings, {});
        }
        done = true;
    });

    int reports = 0, withGate = 0;
    int latency = 0;
    while (! done)
    {
        juce::DynamicObject out;
        engine.report (out);
        ++reports;
        if (out.hasProperty ("red"))
        {
            ++withGate;
            const double red = out.getProperty ("red");
            // The range is 40 dB; the small margin allows for rounding.
            EXPECT_TRUE (red >= 0.0 && red <= 40.0 + 1e-3) << red;
        }
        engine.handleMessage (juce::JSON::parse (R"({"type": "set", "k": "threshold", "v": -30})"));
        engine.handleMessage (juce::JSON::parse (R"({"type": "ping"})"));
        latency = engine.latencySamples();
        std::this_thread::yield();
    }
    // The thread uses locals by reference, so it must end before they go.
    audio.join();

    EXPECT_GT (reports, 0);
    EXPECT_EQ (latency, 96);
    juce::DynamicObject last;
    // Covers a run where no report inside the loop caught gate values.
    engine.report (last);
    EXPECT_TRUE (withGate > 0 || last.hasProperty ("red")) << "gate values reach the message thread";
}

}   // namespace
