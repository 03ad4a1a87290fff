// The shell as a host drives it: audio on one thread, while the message thread saves and
// restores state, stores face text, resets, reads the meters and the engine report. Run under
// ThreadSanitizer in its own build; here it also checks nothing breaks.
#include "ShellProcessor.h"

#include <gtest/gtest.h>
#include <thread>

using vt::ShellProcessor;

TEST (ShellConcurrency, AudioThreadAgainstStateMetersAndReport)
{
    ShellProcessor shell;
    shell.prepareToPlay (48000.0, 256);

    juce::MemoryBlock saved;
    shell.getStateInformation (saved);

    std::atomic<bool> running { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i) block.setSample (c, i, (random.nextFloat() - 0.5f) * 0.8f);
            shell.processBlock (block, midi);
        }
    });

    float loudest = 0.0f;
    for (int round = 0; round < 300; ++round)
    {
        auto* threshold = shell.apvts.getParameter ("threshold");
        threshold->setValueNotifyingHost ((float) (round % 10) / 10.0f);
        shell.setUiText ("round " + juce::String (round));
        if (round % 7 == 0) shell.setStateInformation (saved.getData(), (int) saved.getSize());
        if (round % 5 == 0) shell.reset();   // a host that stops and starts its transport
        juce::ignoreUnused (shell.getTailLengthSeconds());
        juce::MemoryBlock block;
        shell.getStateInformation (block);

        juce::DynamicObject report;
        shell.engine->report (report);
        loudest = juce::jmax (loudest, shell.peak.exchange (0.0f));
        juce::ignoreUnused (shell.rms.load(), shell.bpm.load(), shell.ppq.load(), shell.getUiText());
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    running = false;
    audio.join();

    EXPECT_GT (loudest, 0.0f);
    EXPECT_LE (loudest, 64.0f);
    EXPECT_TRUE (std::isfinite (shell.rms.load()));
}
