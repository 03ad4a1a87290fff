/*
 * Drives a complete gate engine from whole signals held in vectors, so that a test can state its
 * input and check the output sample by sample. The constructor fills the settings from the spec
 * defaults and prepares the engine; a test then changes settings by index, runs signals and asks
 * for a report. Engine state lasts from one run to the next, so consecutive runs act as one
 * continuous signal. The free functions build test signals and read back the applied gain.
 */
#pragma once

#include "gate/GateEngine.h"
#include "GateSpecs.h"

#include <cmath>
#include <vector>

namespace gate::test
{

// The full gate at its defaults, driven block by block on stereo signals.
struct GateRig
{
    Engine engine;
    // One value per setting in the order of gateSpecs(), which must match the Setting enum because
    // operator[] indexes by it.
    std::vector<float> s;
    double rate;
    int block;

    explicit GateRig (double sampleRate = 48000.0, int blockSize = 128) : rate (sampleRate), block (blockSize)
    {
        for (auto& spec : gateSpecs()) s.push_back (spec.def);
        engine.prepare (rate, block, 2);
    }

    float& operator[] (Setting which) { return s[(size_t) which]; }

    int latency() { return engine.measureLatency (s.data()); }

    // Processes inL/inR (right defaults to left); returns the left output, right in *outR.
    std::vector<float> run (const std::vector<float>& inL, const std::vector<float>* inR = nullptr, std::vector<float>* outR = nullptr,
                            const std::vector<float>* side = nullptr)
    {
        // A separate right input, like the side signal, must be at least as long as inL, which
        // alone sets the length.
        const auto& right = inR != nullptr ? *inR : inL;
        std::vector<float> left (inL.size()), rightOut (inL.size());
        juce::AudioBuffer<float> buffer (2, block);
        for (size_t at = 0; at < inL.size(); at += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, inL.size() - at);
            // The last block may be shorter: 300 samples run as 128, 128 and 44. The final
            // argument lets the buffer shrink without reallocating.
            buffer.setSize (2, n, false, false, true);
            std::copy (inL.begin() + (long) at, inL.begin() + (long) at + n, buffer.getWritePointer (0));
            std::copy (right.begin() + (long) at, right.begin() + (long) at + n, buffer.getWritePointer (1));
            // Set again before each block, because the pointer must move along with the input.
            if (side != nullptr) engine.setSideChain (side->data() + at, nullptr);
            engine.process (buffer, s.data(), {});
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, left.begin() + (long) at);
            std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n, rightOut.begin() + (long) at);
        }
        if (outR != nullptr) *outR = rightOut;
        return left;
    }

    juce::DynamicObject report()
    {
        juce::DynamicObject out;
        engine.report (out);
        return out;
    }
};

inline std::vector<float> dc (size_t n, float level) { return std::vector<float> (n, level); }

inline float dbToGain (double db) { return (float) std::pow (10.0, db / 20.0); }

inline std::vector<float> sine (size_t n, double freq, double amp, double rate = 48000.0)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i) x[i] = (float) (amp * std::sin (2.0 * 3.14159265358979323846 * freq * (double) i / rate));
    return x;
}

// Takes a by value, so the caller's vector stays as it was.
inline std::vector<float> join (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The gain the gate applied at sample i, from a non-zero input delayed by D.
inline double gainAt (const std::vector<float>& out, const std::vector<float>& in, size_t i, size_t D)
{
    return (double) out[i] / (double) in[i - D];
}

}   // namespace gate::test
