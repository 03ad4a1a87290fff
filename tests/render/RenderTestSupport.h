#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vt::test
{

struct RunResult
{
    int exitCode = -1;
    juce::String out;
    juce::String err;
    long peakKilobytes = 0;   // the renderer's peak resident memory
};

// Runs the built renderer in `folder` with the arguments; `shellPrefix` (e.g. a ulimit)
// goes before it in the same shell.
RunResult runRenderer (const juce::File& folder, const juce::StringArray& args, const juce::String& shellPrefix = {});

// Runs a shell script in `folder`; the renderer is named in it by rendererCommand().
RunResult runScript (const juce::File& folder, const juce::String& script);
juce::String rendererCommand();

struct Audio
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    int bits = 0;
};

Audio readAudio (const juce::File& file);
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate, int bits, bool aiff = false);

// RMS over [from, to) seconds of all channels, in dB (-200 for silence).
double rmsDb (const juce::AudioBuffer<float>& b, double rate, double from, double to);

// First sample whose magnitude exceeds `level` in any channel, -1 if none.
int firstAbove (const juce::AudioBuffer<float>& b, float level);

// The latency the renderer's summary names ("latency: 96 samples"), -1 if absent.
int reportedLatency (const juce::String& summary);

// A fresh folder under the system's temporary folder, removed with the object.
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();
    juce::File dir;
    // Every file in it, for checking that nothing half-written was left behind.
    juce::StringArray names() const;
};

}   // namespace vt::test
