// JUCE's FLAC, Ogg Vorbis and MP3 codecs, switched on for this file alone: the framework is
// built for the plug-in without them, and the renderer is the only program that needs them.
#undef JUCE_USE_FLAC
#define JUCE_USE_FLAC 1
#undef JUCE_USE_OGGVORBIS
#define JUCE_USE_OGGVORBIS 1
#undef JUCE_USE_MP3AUDIOFORMAT
#define JUCE_USE_MP3AUDIOFORMAT 1

#include <juce_audio_formats/juce_audio_formats.h>

#include <juce_audio_formats/codecs/juce_FlacAudioFormat.cpp>
#include <juce_audio_formats/codecs/juce_OggVorbisAudioFormat.cpp>
#include <juce_audio_formats/codecs/juce_MP3AudioFormat.cpp>

#include "CompressedFormats.h"

namespace vt::render
{

juce::String formatName (CompressedFormat format)
{
    switch (format)
    {
        case CompressedFormat::flac:      return "FLAC file";
        case CompressedFormat::oggVorbis: return "Ogg Vorbis file";
        case CompressedFormat::mp3:       break;
    }
    return "MP3 file";
}

std::unique_ptr<juce::AudioFormatReader> openCompressedReader (CompressedFormat format,
                                                               std::unique_ptr<juce::InputStream> in)
{
    std::unique_ptr<juce::AudioFormat> codec;
    switch (format)
    {
        case CompressedFormat::flac:      codec = std::make_unique<juce::FlacAudioFormat>(); break;
        case CompressedFormat::oggVorbis: codec = std::make_unique<juce::OggVorbisAudioFormat>(); break;
        case CompressedFormat::mp3:       codec = std::make_unique<juce::MP3AudioFormat>(); break;
    }
    std::unique_ptr<juce::AudioFormatReader> reader (codec->createReaderFor (in.release(), true));
    return reader;
}

std::unique_ptr<juce::AudioFormatWriter> makeFlacWriter (juce::OutputStream* out, double sampleRate, int channels,
                                                         int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::FlacAudioFormat().createWriterFor (out, sampleRate, (unsigned int) channels, bitsPerSample, {}, 0));
    return writer;
}

} // namespace vt::render
