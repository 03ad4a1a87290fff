#pragma once

// Just enough WAV for the LV2 test host: stereo or mono 16-, 24- or 32-bit integer or 32-bit
// float in, 32-bit float out. Everything is read into memory: the host renders test takes.

#include <string>
#include <vector>

namespace vt::lv2host
{

struct Audio
{
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;   // planar

    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Throws std::runtime_error with a one-line reason.
Audio readWav (const std::string& path);
void writeWav (const std::string& path, const Audio& audio);

}   // namespace vt::lv2host
