#pragma once

#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace vt::render
{

// What the renderer drives: the plug-in's shell, or the whole engine on its own.
class EngineHost
{
public:
    virtual ~EngineHost() = default;

    // Gets ready for blocks of at most maxBlock samples; returns the latency in samples.
    virtual int prepare (double sampleRate, int maxBlock, int numChannels) = 0;
    virtual void process (juce::AudioBuffer<float>& block) = 0;
    virtual void report (juce::DynamicObject& out) = 0;
};

// `settings` follow the parameter list of the mode: the shell's four, or the engine's eighteen.
std::unique_ptr<EngineHost> makeEngineHost (EngineMode mode, const std::vector<float>& settings);

} // namespace vt::render
