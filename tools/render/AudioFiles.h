#pragma once

#include "CheckedAudioReader.h"
#include "SystemFileOutput.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vt::render
{

// A mono or stereo WAV or AIFF file opened to be read block by block.
struct OpenedAudio
{
    std::unique_ptr<CheckedAudioReader> reader;
    juce::StringArray warnings;   // one line each, for stderr
};

// Opens `file` and checks its header against what it holds. Throws FileError with a
// one-line reason.
OpenedAudio openAudioFile (const juce::File& file);

// The same from any stream that knows its length; `name` is how messages name it.
OpenedAudio openAudioStream (std::unique_ptr<juce::InputStream> in, const juce::String& name);

// A WAV (32-bit float or 24-bit integer) written block by block. Failures throw FileError
// naming `name` and giving the system's reason where there is one.
class WavFileWriter
{
public:
    WavFileWriter (const juce::File& file, const juce::String& name, double sampleRate, int channels, int bitsPerSample);
    ~WavFileWriter();

    void write (const juce::AudioBuffer<float>& samples, int start, int length);

    // Completes the header, then reads it back from disk: the writer patches it as it
    // closes, where it cannot report a failure.
    void finish();

private:
    [[noreturn]] void failed() const;

    juce::File file;
    juce::String name;
    int channels, bits;
    juce::int64 written = 0;
    SystemFileOutput* stream = nullptr;   // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

// Writes a whole buffer as a WAV through writeFileSafely. Throws FileError.
void writeWavFile (const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate,
                   int bitsPerSample);

// Writes to a hidden file beside `target` and renames it over `target` only once
// `writeTo` (which throws FileError on failure) has filled it, so a failure or an
// interrupt never leaves a half-written file under the target's name. A link is written
// through to the file it leads to, and a file replaced keeps its permissions.
void writeFileSafely (const juce::File& target, const std::function<void (const juce::File&)>& writeTo);

// The one-line reason for a failed write of `name`, from the system's error number (0: the
// file turned out incomplete without one).
juce::String writeFailure (const juce::String& name, int error);

// True when both names lead to the same file on disk (also through links).
bool isSameFile (const juce::File& a, const juce::File& b);

} // namespace vt::render
