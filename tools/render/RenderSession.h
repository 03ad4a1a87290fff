#pragma once

#include "PlotTrace.h"
#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace vt::render
{

// A setting that takes a new value from an input sample on.
struct SettingChange
{
    juce::int64 sample = 0;
    int index = 0;   // in the mode's parameter order
    float value = 0.0f;
};

struct RenderJob
{
    EngineMode mode = EngineMode::lite;
    std::vector<float> settings;   // in the mode's parameter order
    int blockSize = 512;
    bool alignLatency = false;
    bool traceGain = false;                  // ask the engine for its reduction as it goes
    std::vector<SettingChange> automation;   // in time order; equal times in the order given
};

// Where the render's input comes from, block by block, front to back.
class SampleSource
{
public:
    virtual ~SampleSource() = default;
    virtual int channels() const = 0;
    virtual juce::int64 length() const = 0;
    // The next `n` frames into `into`'s channels from its sample 0. Throws FileError.
    virtual void read (juce::AudioBuffer<float>& into, int n) = 0;
};

// A buffer already in memory (the demo's take).
class BufferSource final : public SampleSource
{
public:
    explicit BufferSource (const juce::AudioBuffer<float>& b) : buffer (b) {}
    int channels() const override { return buffer.getNumChannels(); }
    juce::int64 length() const override { return buffer.getNumSamples(); }
    void read (juce::AudioBuffer<float>& into, int n) override;

private:
    const juce::AudioBuffer<float>& buffer;
    int position = 0;
};

// A file, read as the render goes; `name` is how a failed read names it.
class ReaderSource final : public SampleSource
{
public:
    ReaderSource (juce::AudioFormatReader& r, const juce::String& n) : reader (r), name (n) {}
    int channels() const override { return (int) reader.numChannels; }
    juce::int64 length() const override { return reader.lengthInSamples; }
    void read (juce::AudioBuffer<float>& into, int n) override;

private:
    juce::AudioFormatReader& reader;
    juce::String name;
    juce::int64 position = 0;
};

// Where the rendered blocks go as they are made.
struct RenderSinks
{
    std::function<void (const juce::AudioBuffer<float>&, int start, int n)> output;
    PlotTrace* plot = nullptr;               // may be null
    std::function<void (double)> progress;   // fraction done after each block; may be empty
};

struct RenderResult
{
    int latency = 0;
};

// Runs the source through a fresh engine in blocks of job.blockSize, handing on each
// output block as it is made, so that memory stays the same whatever the length. The
// output is as long as the input. With alignLatency the first `latency` output samples
// are dropped and the input's end is followed by as much silence, so every output sample
// lines up with the input sample it came from. Stops with Interrupted on a signal.
// A block never spans an automation point: a change is made before the block that starts
// at its sample, as a host that splits its buffer there. `key` (may be null) is read in
// step with the input and is silent past its end.
RenderResult renderStream (SampleSource& source, double sampleRate, const RenderJob& job, const RenderSinks& sinks,
                           SampleSource* key = nullptr);

}   // namespace vt::render
