#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vt::bench
{

enum class Signal
{
    take,
    pink,
    silence
};

const char* nameOf (Signal s);

// Stereo test signals, made once per rate and kept for the whole run.
const juce::AudioBuffer<float>& signalFor (Signal s, double sampleRate);

}   // namespace vt::bench
