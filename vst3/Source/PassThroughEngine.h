#pragma once

#include "VtEngine.h"

namespace gate
{

// Stands in for the gate until it exists: hands the audio through untouched.
class PassThroughEngine : public vt::Engine
{
public:
    void prepare (double, int, int) override {}
    void process (juce::AudioBuffer<float>&, const float*, const vt::HostInfo&) override {}
    int latencySamples() override { return 0; }
    int measureLatency (const float*) override { return 0; }
    void report (juce::DynamicObject&) override {}
    void setSideChain (const float*, const float*) override {}
    void handleMessage (const juce::var&) override {}
};

} // namespace gate
