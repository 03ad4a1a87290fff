#pragma once

#include <vector>

namespace golden
{

constexpr double rate = 48000.0;
constexpr int blockSize = 128;            // the browser's audio quantum
constexpr int length = 160 * blockSize;   // 0.43 s

struct Stereo
{
    std::vector<float> left, right;
};

// The main test sound: faint hiss, then a 220 Hz tone whose left channel sits above the
// threshold, inside the hysteresis band, below the close level, then a decaying 70 Hz hit.
// The right channel is quieter throughout, so link matters. The Node test makes the same
// samples with the same formulas.
Stereo stepsSignal();

// A stretch of the renderer's noisy drum take (the page's preview take) from 2 s: a snare's
// and a kick's tails sinking into the hiss and hum, then the next kick.
constexpr int takeFrom = 96000;
Stereo takeSignal();

// A side-chain key: a 1 kHz burst on both channels from 80 ms to 240 ms, silence around it.
Stereo keyBurstSignal();

}   // namespace golden
