#pragma once

#include <string>
#include <utility>
#include <vector>

namespace golden
{

// Setting values by engine index (gate::Setting), in plain units as the settings array holds them.
using Values = std::vector<std::pair<int, float>>;

// New values that take effect from the start of a block.
struct Change
{
    int block = 0;
    Values values;
};

struct Case
{
    std::string name;
    Values settings;         // over the engine's defaults
    bool keyBurst = false;   // the key burst arrives on the side-chain input
    std::vector<Change> changes;
    bool onTake = false;   // the drum take is the main input instead of the steps
};

// The cases the script gate is held against: each mode, the timing settings, hold and
// hysteresis, link, look-ahead, key filters, key listen, the side-chain key, the frame's
// MIX and OUTPUT, and settings that move while the sound plays.
std::vector<Case> gateCases();

}   // namespace golden
