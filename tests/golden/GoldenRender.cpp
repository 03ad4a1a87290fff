/*
 * Runs a case through a fresh gate::Engine, one block at a time, and collects its output and meter
 * rows. Each pass applies the changes due, loads the main and key input, processes the block in
 * place and copies it out.
 */
#include "GoldenRender.h"
#include "GateSpecs.h"
#include "gate/GateEngine.h"

#include <algorithm>

namespace golden
{

std::vector<float> defaultSettings()
{
    std::vector<float> s;
    for (const auto& spec : gate::gateSpecs()) s.push_back (spec.def);
    return s;
}

Rendered render (const Case& c, const Stereo& main, const Stereo& key)
{
    Rendered r;
    r.settings = defaultSettings();
    for (const auto& [index, value] : c.settings) r.settings[(size_t) index] = value;
    // Changes go into this copy, so r.settings stays as the starting state.
    std::vector<float> now = r.settings;

    gate::Engine engine;
    engine.prepare (rate, blockSize, 2);
    engine.measureLatency (now.data());

    r.out = { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    juce::AudioBuffer<float> block (2, blockSize);
    const vt::HostInfo info;
    // length is a whole number of blocks, so the full-block copies end exactly at the last sample;
    // main and key must hold at least length samples.
    for (int b = 0; b * blockSize < length; ++b)
    {
        for (const auto& change : c.changes)
            if (change.block == b)
                for (const auto& [index, value] : change.values) now[(size_t) index] = value;

        const auto off = (size_t) (b * blockSize);
        std::copy_n (main.left.data() + off, blockSize, block.getWritePointer (0));
        std::copy_n (main.right.data() + off, blockSize, block.getWritePointer (1));
        // The key pointers move with the block, so they are set again before each process call.
        if (c.keyBurst) engine.setSideChain (key.left.data() + off, key.right.data() + off);
        else engine.setSideChain (nullptr, nullptr);
        engine.process (block, now.data(), info);
        std::copy_n (block.getReadPointer (0), blockSize, r.out.left.data() + off);
        std::copy_n (block.getReadPointer (1), blockSize, r.out.right.data() + off);

        // The first row comes after block 7, as 8 * 128 = 1024; 160 blocks give 20 rows.
        if (((b + 1) * blockSize) % meterEvery == 0)
        {
            juce::DynamicObject report;
            engine.report (report);
            std::array<double, meterKeys.size()> row {};
            for (size_t k = 0; k < meterKeys.size(); ++k) row[k] = (double) report.getProperty (meterKeys[k]);
            r.meters.push_back (row);
        }
    }
    return r;
}

}   // namespace golden
