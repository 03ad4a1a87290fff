#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace gate
{

// The gate's own test sound: a short drum take with hiss and mains hum between the hits,
// which is what a gate is for. Seeded, so every call at one rate gives the same samples,
// and the same ones as the preview page makes.
struct NoisyDrumTake
{
    static constexpr double beatSeconds = 0.6;
    static constexpr int beats = 8;
    static constexpr double drumPeak = 0.7;
    static constexpr double hissLevel = 0.0045;
    static constexpr double humLevel = 0.0028;

    // Two channels, 4.8 s at the given rate.
    static juce::AudioBuffer<float> make (double sampleRate);

    // Where each hit starts, in seconds, in the order they are laid down.
    static std::vector<double> hitSeconds();
};

}   // namespace gate
