#pragma once

#include "fx/FxProcessor.h"

#include <cmath>
#include <vector>

namespace vt::test
{

// A pass-through effect on the frame, with a settable latency and a few probes.
// Settings: 0 MIX (%), 1 OUTPUT (dB), 2 BYPASS, 3 latency (samples).
class PassThroughFx : public vt::fx::Processor
{
public:
    enum
    {
        mixAt,
        outAt,
        bypassAt,
        latencyAt,
        count
    };

    PassThroughFx() : Processor (count, mixAt, outAt, bypassAt) {}

    bool recording = true;   // off where allocations are counted
    int resets = 0;
    int faultAt = -1;   // writes 1e10 into this sample of the next chunk
    std::vector<int> chunkLengths;
    std::vector<double> chunkPpq;
    bool sawSide = false;
    double firstKey = 0.0;
    juce::String setKey;
    juce::var setValue, otherMessage;
    int otherMessages = 0;

    // Read by tests after a chunk.
    double appliedLatencyNow() const { return appliedLatency; }

protected:
    void reset() override { ++resets; }
    int latencyFor() override { return (int) std::lround (settings()[latencyAt]); }

    void run (double* left, double*, int n) override
    {
        if (recording)
        {
            chunkLengths.push_back (n);
            chunkPpq.push_back (host.ppq);
        }
        sawSide = hasSide;
        firstKey = keyL[0];
        if (faultAt >= 0 && faultAt < n)
        {
            left[faultAt] = 1e10;
            faultAt = -1;
        }
    }

    void onSet (const juce::String& key, const juce::var& value) override
    {
        setKey = key;
        setValue = value;
    }
    void onMessage (const juce::var& message) override
    {
        otherMessage = message;
        ++otherMessages;
    }
};

// Settings for PassThroughFx.
struct FxSettings
{
    float mix = 100.0f, out = 0.0f, bypass = 0.0f, latency = 0.0f;
    const float* data() const { return &mix; }
};

// Runs a signal through an engine in blocks, stereo, returning the left output.
inline std::vector<float> runStereo (vt::Engine& engine, const std::vector<float>& inL, const std::vector<float>& inR,
                                     const float* settings, int blockSize, std::vector<float>* outR = nullptr)
{
    std::vector<float> left (inL.size()), right (inR.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    vt::HostInfo info;
    for (size_t at = 0; at < inL.size(); at += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, inL.size() - at);
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, inL[at + (size_t) i]);
            buffer.setSample (1, i, inR[at + (size_t) i]);
        }
        engine.process (buffer, settings, info);
        for (int i = 0; i < n; ++i)
        {
            left[at + (size_t) i] = buffer.getSample (0, i);
            right[at + (size_t) i] = buffer.getSample (1, i);
        }
    }
    if (outR != nullptr) *outR = right;
    return left;
}

inline std::vector<float> ramp (size_t n, float scale = 0.001f)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i) x[i] = scale * (float) ((i % 500) + 1);
    return x;
}

}   // namespace vt::test
