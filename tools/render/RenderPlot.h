#pragma once

#include "RenderSession.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vt::render
{

struct PlotContent
{
    const juce::AudioBuffer<float>* input = nullptr;
    const juce::AudioBuffer<float>* output = nullptr;
    double sampleRate = 48000.0;
    int outputDelay = 0;                 // output samples behind the input (uncompensated latency)
    std::vector<GainSpan> gain;          // in output samples
    std::optional<float> thresholdDb;
    float rangeDb = 40.0f;
    juce::String title;
    juce::String subtitle;
};

// Input and output waveforms, their levels in dB against the threshold, and the gain
// reduction over time, on one shared time axis.
juce::Image drawPlot (const PlotContent& content, int width = 1600, int height = 980);

// Draws and writes the picture as PNG (through a hidden file, renamed into place).
void writePlot (const PlotContent& content, const juce::File& target);

} // namespace vt::render
