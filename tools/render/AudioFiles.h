#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

namespace vt::render
{

struct LoadedAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    juce::String formatName;
};

// Reads a mono or stereo WAV or AIFF file. Throws FileError with a one-line reason.
LoadedAudio readAudioFile (const juce::File& file);

// Writes a WAV (32-bit float or 24-bit integer) to a hidden file beside `target` and renames
// it over `target` only once every byte is written and read back, so a failure never leaves
// a half-written file under the target's name. A link is written through to the file it
// leads to, and a file replaced keeps its permissions. Throws FileError.
void writeWavFile (const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate,
                   int bitsPerSample);

// The same write-then-rename for any file: `writeTo` fills the hidden file it is given and
// returns false on failure.
void writeFileSafely (const juce::File& target, const std::function<bool (const juce::File&)>& writeTo);

// True when both names lead to the same file on disk (also through links).
bool isSameFile (const juce::File& a, const juce::File& b);

} // namespace vt::render
