#pragma once

#include "PlotTrace.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vt::render
{

struct PlotContent
{
    const PlotTrace* trace = nullptr;   // gathered with plotColumns (width) columns
    double sampleRate = 48000.0;
    std::optional<float> thresholdDb;
    float rangeDb = 40.0f;
    juce::String title;
    juce::String subtitle;
};

constexpr int plotWidth = 1600, plotHeight = 980;

// The pixel columns of the time axis in a plot `width` wide.
int plotColumns (int width = plotWidth);

// Input and output waveforms, their levels in dB against the threshold, and the gain
// reduction over time, on one shared time axis.
juce::Image drawPlot (const PlotContent& content, int width = plotWidth, int height = plotHeight);

// Draws and writes the picture as PNG (through a hidden file, renamed into place).
void writePlot (const PlotContent& content, const juce::File& target);

}   // namespace vt::render
