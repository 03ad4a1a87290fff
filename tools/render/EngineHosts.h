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
    // One block; `key` (null for none) is the side-chain for this block, its channels as a
    // side-chain bus brings them.
    virtual void process (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>* key) = 0;
    virtual void report (juce::DynamicObject& out) = 0;

    // A setting (index in the mode's parameter list) from the next block on, through the
    // path a host's automation takes.
    virtual void setSetting (int index, float value) = 0;
};

// `settings` follow the parameter list of the mode: the shell's four, or the engine's eighteen.
std::unique_ptr<EngineHost> makeEngineHost (EngineMode mode, const std::vector<float>& settings);

}   // namespace vt::render
