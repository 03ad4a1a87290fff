#pragma once

#include "VtEngine.h"

#include <functional>
#include <vector>

namespace vt
{

// Writes one Lite value into the full engine's settings array.
struct LiteRoute
{
    int liteIndex = 0;
    std::function<void (float value, float* full)> write;
};

// Builds the full engine's settings from the Lite edition's few: fixed values from
// `base`, then each route in insertion order (a later route to the same slot wins).
struct LiteMapping
{
    std::vector<float> base;
    std::vector<LiteRoute> routes;

    LiteMapping& addRoute (int liteIndex, int fullIndex);
    void mapInto (const float* lite, float* full) const;
};

// Shows a full engine to the shell as an engine with only the Lite settings.
class LiteEngine : public Engine
{
public:
    LiteEngine (LiteMapping mapping, std::unique_ptr<Engine> inner);
    ~LiteEngine() override;

    void prepare (double sampleRate, int maxBlockSize, int numOutputChannels) override;
    void process (juce::AudioBuffer<float>& buffer, const float* settings, const HostInfo& info) override;
    bool lastBlockMeter (BlockMeter& meter) const noexcept override;
    void clearAudio() override;
    double tailSeconds (const float* settings) override;
    int latencySamples() override;
    int measureLatency (const float* settings) override;
    void idle (const float* settings) override;
    void report (juce::DynamicObject& out) override;
    void setSideChain (const float* left, const float* right) override;
    void handleMessage (const juce::var& message) override;
    juce::String saveData() override;
    void loadData (const juce::String& data) override;

private:
    std::vector<float> mapFresh (const float* settings) const;

    LiteMapping mapping;
    std::unique_ptr<Engine> inner;
    std::vector<float> processScratch;   // audio thread only, as are the two below
    std::vector<float> mappedLite;       // the Lite values the routes read, as processScratch holds them
    bool processMapped = false;
    std::vector<float> idleScratch;   // message thread only
};

}   // namespace vt
