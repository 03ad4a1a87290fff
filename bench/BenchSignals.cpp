/*
 * Builds the benchmark's input signals on first request and keeps them, keyed by kind and sample
 * rate. signalFor returns references to the stored buffers, so a later call with the same pair
 * costs only a lookup.
 */
#include "BenchSignals.h"
#include "NoisyDrumTake.h"
#include "TakeRandom.h"

#include <map>
#include <memory>

namespace vt::bench
{
namespace
{
// Eight seconds of pink noise at -18 dB RMS per channel (the seven-term filter), seeded so
// every run measures the same samples.
juce::AudioBuffer<float> pinkNoise (double rate)
{
    juce::AudioBuffer<float> out (2, (int) (8.0 * rate));
    // One generator runs on through both channels, so left and right get different noise.
    gate::TakeRandom random (7);
    for (int c = 0; c < 2; ++c)
    {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, sum = 0;
        auto* d = out.getWritePointer (c);
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const double w = random.next();
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            const double v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
            // Set after v is summed, so b6 adds the previous sample's noise to the current one.
            b6 = w * 0.115926;
            d[i] = (float) v;
            sum += v * v;
        }
        const double rms = std::sqrt (sum / out.getNumSamples());
        // Each channel is scaled from its own level: the target is about 0.126, so an rms of 0.5
        // gives a gain of about 0.252.
        out.applyGain (c, 0, out.getNumSamples(), (float) (std::pow (10.0, -18.0 / 20.0) / rms));
    }
    return out;
}
}   // namespace

const char* nameOf (Signal s)
{
    switch (s)
    {
        case Signal::take: return "take";
        case Signal::pink: return "pink";
        case Signal::silence: return "silence";
    }
    return "?";
}

const juce::AudioBuffer<float>& signalFor (Signal s, double rate)
{
    static std::map<std::pair<int, double>, std::unique_ptr<juce::AudioBuffer<float>>> made;   // benchmark set-up only
    // A new pair gets a null pointer here, which marks it as not made yet. The map has no lock, so
    // calls must not overlap.
    auto& slot = made[{ (int) s, rate }];
    if (slot == nullptr)
    {
        if (s == Signal::take) slot = std::make_unique<juce::AudioBuffer<float>> (gate::NoisyDrumTake::make (rate));
        else if (s == Signal::pink) slot = std::make_unique<juce::AudioBuffer<float>> (pinkNoise (rate));
        else
        {
            slot = std::make_unique<juce::AudioBuffer<float>> (2, (int) (4.8 * rate));
            // A sized AudioBuffer starts with undefined samples.
            slot->clear();
        }
    }
    return *slot;
}

}   // namespace vt::bench
