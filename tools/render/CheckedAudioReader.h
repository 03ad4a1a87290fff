#pragma once

#include "AudioHeader.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vt::render
{

// Reads the samples a checked header describes, never outside the frames the file holds,
// with the same sample conversions as JUCE's own WAV and AIFF readers. Float samples that
// are not finite numbers are read as silence and counted.
class CheckedAudioReader final : public juce::AudioFormatReader
{
public:
    // Takes ownership of `in`.
    CheckedAudioReader (juce::InputStream* in, const AudioHeader& header);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    juce::int64 nonFiniteSamples() const { return nonFinite; }

private:
    template <typename Endianness>
    void convert (int* const* dest, int numDest, int offset, const void* source, int n) const;

    AudioHeader header;
    juce::int64 nonFinite = 0;
};

} // namespace vt::render
