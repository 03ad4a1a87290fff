#pragma once

#include "CheckedAudioReader.h"
#include "OutputFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vt::render
{

// A mono or stereo WAV, RF64, AIFF, FLAC, Ogg Vorbis or MP3 file opened to be read block by block.
struct OpenedAudio
{
    std::unique_ptr<SampleReader> reader;
    juce::String formatName;      // "WAV file", "FLAC file", ...
    juce::StringArray warnings;   // one line each, for stderr
};

// Opens `file` and checks its header against what it holds. Throws FileError with a
// one-line reason that names the format.
OpenedAudio openAudioFile (const juce::File& file);

// The same from streams that know their length, each a fresh one from the file's start
// (a decoder may need a first pass of its own); `name` is how messages name it.
using StreamOpener = std::function<std::unique_ptr<juce::InputStream>()>;
OpenedAudio openAudioStream (const StreamOpener& open, const juce::String& name);

// Writes a whole buffer in `format` through writeFileSafely. Throws FileError.
void writeAudioFile (const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate, OutputFormat format);

// Writes to a hidden file beside `target` and renames it over `target` only once
// `writeTo` (which throws FileError on failure) has filled it, so a failure or an
// interrupt never leaves a half-written file under the target's name. A link is written
// through to the file it leads to, and a file replaced keeps its permissions.
void writeFileSafely (const juce::File& target, const std::function<void (const juce::File&)>& writeTo);

// Throws FileError, with the reason writeFileSafely would give, when `target` cannot be
// written now (no such folder, a folder in its place, no right to write there).
void checkWritable (const juce::File& target);

// The one-line reason for a failed write of `name`, from the system's error number (0: the
// file turned out incomplete without one).
juce::String writeFailure (const juce::String& name, int error);

// True when both names lead to the same file on disk (also through links).
bool isSameFile (const juce::File& a, const juce::File& b);

}   // namespace vt::render
