#pragma once

#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace vt::render
{

// The gain reduction the engine reported for a stretch of the output (dB, 0 = open).
struct GainSpan
{
    juce::int64 start = 0;   // output samples
    juce::int64 end = 0;
    float deepest = 0.0f;
    float least = 0.0f;
};

struct RenderJob
{
    EngineMode mode = EngineMode::lite;
    std::vector<float> settings;   // in the mode's parameter order
    int blockSize = 512;
    bool alignLatency = false;
    bool traceGain = false;         // ask the engine for its reduction as it goes
};

struct RenderResult
{
    juce::AudioBuffer<float> output;   // as long as the input, same channels
    int latency = 0;
    std::vector<GainSpan> gain;        // empty when not traced or not reported
};

// Runs the input through a fresh engine in blocks of job.blockSize. With alignLatency the
// first `latency` output samples are dropped and the input's end is followed by as much
// silence, so every output sample lines up with the input sample it came from.
// `progress` (may be empty) gets the fraction done after each block.
RenderResult renderBuffer (const juce::AudioBuffer<float>& input, double sampleRate, const RenderJob& job,
                           const std::function<void (double)>& progress);

} // namespace vt::render
