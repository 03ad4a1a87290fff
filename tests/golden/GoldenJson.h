#pragma once

#include "GoldenCases.h"
#include "GoldenRender.h"

#include <string>
#include <utility>
#include <vector>

namespace golden
{

constexpr int sampleStride = 997;   // every so many samples kept exactly (a prime: all phases)

// The golden file's text: the signals' check samples and, per case, its settings as the
// script frame takes them (by name), its changes, the output's sum of magnitudes per
// meterEvery samples per channel, the kept samples and the meter rows.
std::string goldenText (const std::vector<Case>& cases, const std::vector<Rendered>& rendered,
                        const std::vector<std::pair<std::string, const Stereo*>>& signals);

// Compares two golden texts number by number (relative tolerance tol, at least tol
// absolute) and structure by structure. Returns the differences found, at most `most`.
std::vector<std::string> compareGolden (const std::string& expected, const std::string& actual, double tol, int most);

}   // namespace golden
