#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vt::render
{

// The compressed formats the renderer reads (and, for FLAC, writes) with JUCE's own codecs.
// They are compiled into the renderer alone: the plug-in carries none of them.
enum class CompressedFormat
{
    flac,
    oggVorbis,
    mp3
};

juce::String formatName (CompressedFormat format);   // "FLAC file", "Ogg Vorbis file", "MP3 file"

// JUCE's reader for `format` on `in`; null when the stream does not open as one.
std::unique_ptr<juce::AudioFormatReader> openCompressedReader (CompressedFormat format, std::unique_ptr<juce::InputStream> in);

// The frames a FLAC or Ogg Vorbis stream really decodes to, counted in a pass of the
// codec library itself: their headers give a length that a cut or damaged file does not
// hold, and JUCE's readers fill what is missing with silence. -1 for an MP3 (the caller
// counts those through JUCE's reader, which stops at the end).
juce::int64 decodableFrames (CompressedFormat format, juce::InputStream& in);

// JUCE's FLAC encoder writing 16 or 24-bit samples to `out`. It owns `out` once made; on
// failure (null) `out` is still the caller's.
std::unique_ptr<juce::AudioFormatWriter> makeFlacWriter (juce::OutputStream* out, double sampleRate, int channels, int bitsPerSample);

}   // namespace vt::render
