#pragma once

#include "GoldenCases.h"
#include "GoldenSignals.h"

#include <array>
#include <vector>

namespace golden
{

// The members of each meter message the file keeps, in this order.
constexpr std::array<const char*, 8> meterKeys { "latency", "outPk", "red", "redMin", "key", "open", "flips", "ext" };
constexpr int meterEvery = 8 * blockSize;   // two of the script frame's meter messages

struct Rendered
{
    std::vector<float> settings;   // the engine's settings array at the start
    Stereo out;
    std::vector<std::array<double, meterKeys.size()>> meters;   // one per meterEvery samples
};

// Renders one case through the whole gate engine (the frame with the gate on it), block by
// block as the browser hands them over, with a report taken every meterEvery samples.
Rendered render (const Case& c, const Stereo& main, const Stereo& key);

// The engine's defaults, in engine order.
std::vector<float> defaultSettings();

}   // namespace golden
