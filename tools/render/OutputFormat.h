#pragma once

#include <juce_core/juce_core.h>

namespace vt::render
{

// What the renderer writes: a WAV of 16 (dithered), 24-bit integer or 32-bit float samples,
// or a FLAC of 16 (dithered) or 24-bit samples.
struct OutputFormat
{
    enum class Container
    {
        wav,
        flac
    };
    Container container = Container::wav;
    int bits = 32;   // 32 only in a WAV, as floating point

    bool isFlac() const { return container == Container::flac; }
    bool isFloat() const { return bits == 32; }
    juce::String extension() const { return isFlac() ? "flac" : "wav"; }
    juce::String describe() const;   // "32-bit float WAV", "16-bit FLAC, dithered"
};

// The format asked for: the container from `formatText` ("wav", "flac") or, without it, from
// the output's extension (`outputName`, empty for a name still to be chosen: WAV); the depth
// from `bits` (0: 32 for a WAV, 24 for a FLAC). Throws UsageError for what cannot be written.
OutputFormat chooseOutputFormat (const juce::String& formatText, int bits, const juce::String& outputName);

}   // namespace vt::render
