#pragma once

#include "Dither.h"
#include "OutputFormat.h"
#include "SystemFileOutput.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace vt::render
{

// A WAV or FLAC written block by block. Failures throw FileError naming `name` and giving
// the system's reason where there is one.
//
// WAV: 16-bit integer with TPDF dither, 24-bit integer (rounded as the framework's writer
// rounds), or 32-bit float with the format chunk's extension (of size 0) and a fact chunk,
// as a format that is not PCM must have. The header has one size whatever the length, so
// that a file past 4 GB becomes an RF64 in place.
// FLAC: 16-bit (dithered the same way) or 24-bit, through JUCE's encoder.
class AudioFileWriter
{
public:
    AudioFileWriter (const juce::File& file, const juce::String& name, double sampleRate, int channels, OutputFormat format);
    ~AudioFileWriter();

    void write (const juce::AudioBuffer<float>& samples, int start, int length);

    // Completes the header, then reads the file back from disk: a failure the writer could
    // not see (a header patched on close) still ends as an error.
    void finish();

private:
    [[noreturn]] void failed() const;
    void writeWavHeader();
    void writeWavSamples (const juce::AudioBuffer<float>& samples, int start, int length);
    void writeFlacSamples (const juce::AudioBuffer<float>& samples, int start, int length);

    juce::File file;
    juce::String name;
    double rate;
    int channels;
    OutputFormat format;
    juce::int64 written = 0;   // frames
    std::unique_ptr<SystemFileOutput> wavStream;
    SystemFileOutput* stream = nullptr;   // the one being written, whoever owns it
    std::unique_ptr<juce::AudioFormatWriter> flac;
    int closeError = 0;   // the stream's failure as it closed
    TpdfDither dither;
    std::vector<char> bytes;
    std::vector<int> ints;
};

}   // namespace vt::render
