#pragma once

#include "AudioHeader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vt::render
{

// A reader of the renderer's inputs: float samples that are not finite numbers are read
// as silence and counted, whatever the format.
class SampleReader : public juce::AudioFormatReader
{
public:
    using juce::AudioFormatReader::AudioFormatReader;

    juce::int64 nonFiniteSamples() const { return nonFinite; }

protected:
    void silenceNonFinite (int* const* destSamples, int numDestChannels, int offset, int n);

private:
    juce::int64 nonFinite = 0;
};

// Reads the samples a checked header describes, never outside the frames the file holds,
// with the same sample conversions as JUCE's own WAV and AIFF readers.
class CheckedAudioReader final : public SampleReader
{
public:
    // Takes ownership of `in`.
    CheckedAudioReader (juce::InputStream* in, const AudioHeader& header);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

private:
    template <typename Endianness>
    void convert (int* const* dest, int numDest, int offset, const void* source, int n) const;

    AudioHeader header;
};

// A compressed file read through its decoder, never past `frames`: the frames the file
// really holds, which for some formats only a first decoding pass can tell.
class DecodedAudioReader final : public SampleReader
{
public:
    DecodedAudioReader (std::unique_ptr<juce::AudioFormatReader> decoder, juce::int64 frames);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

    // Frames in reads the decoder gave up on (it silences what it could not make): at most
    // this many were rendered as silence.
    juce::int64 undecodedFrames() const { return undecoded; }

private:
    std::unique_ptr<juce::AudioFormatReader> decoder;
    juce::int64 undecoded = 0;
};

}   // namespace vt::render
