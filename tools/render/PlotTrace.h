#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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

// What the plot draws, gathered while the audio streams past: per pixel column the lowest
// and highest sample of input and output and the reported reduction, so that memory
// stays the same whatever the length.
class PlotTrace
{
public:
    // `length` input samples of `channels` channels over `columns` columns.
    PlotTrace (juce::int64 length, int columns, int channels = 1);

    // Output samples lie this far behind the input sample they came from.
    void setOutputDelay (juce::int64 delay);

    // `n` samples of `b` from `start`; the first is input (or output) sample `position`.
    void addInput (const juce::AudioBuffer<float>& b, int start, int n, juce::int64 position);
    void addOutput (const juce::AudioBuffer<float>& b, int start, int n, juce::int64 position);
    void addGain (const GainSpan& span);

    // Fills the reduction up to the last column; call once after the last block.
    void finish();

    struct Column
    {
        float lo = 0.0f, hi = 0.0f;
    };
    // All channels together, and each on its own.
    const std::vector<Column>& inputColumns() const { return input.all; }
    const std::vector<Column>& outputColumns() const { return output.all; }
    const std::vector<Column>& inputColumns (int channel) const { return input.channels[(size_t) channel]; }
    const std::vector<Column>& outputColumns (int channel) const { return output.channels[(size_t) channel]; }
    int channels() const { return (int) input.channels.size(); }
    const std::vector<float>& reductionColumns() const { return reduction; }
    bool hasGain() const { return spans > 0; }
    float deepestReduction() const { return deepest; }
    juce::int64 length() const { return samples; }
    juce::int64 outputDelay() const { return delay; }

private:
    struct Lane
    {
        std::vector<Column> all;
        std::vector<std::vector<Column>> channels;
        int next = 0;   // first column that may still take samples
    };
    void add (Lane& lane, const juce::AudioBuffer<float>& b, int start, int n, juce::int64 first);
    juce::int64 columnStart (int x) const;
    juce::int64 columnEnd (int x) const;
    void fillTo (double x, double v);

    juce::int64 samples;
    int width;
    juce::int64 delay = 0;
    Lane input, output;
    std::vector<float> reduction;
    juce::int64 spans = 0;
    float deepest = 0.0f;
    double lastX = 0.0, lastV = 0.0;
};

}   // namespace vt::render
