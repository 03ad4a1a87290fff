/*
 * Fills JUCE sample buffers from two sources: raw sample bytes located by a parsed header, and
 * another reader that decodes. Both zero the part of a request past lengthInSamples, fetch the
 * rest, and pass floating-point data through a shared filter that zeroes and counts NaNs and
 * infinities. They differ on failure: the raw reader returns false, while the decoding one
 * delivers silence, counts it and returns true. The int buffers carry either 32-bit integers or
 * the bits of floats, as usesFloatingPointData tells.
 */
#include "CheckedAudioReader.h"

#include <cmath>
#include <cstring>

namespace vt::render
{
// Splits n interleaved frames into separate channels, from `offset` on. Integers are scaled up to
// 32 bits, so a 16-bit 0x4000 becomes 0x40000000; floats keep their bits.
template <typename Endianness>
void CheckedAudioReader::convert (int* const* dest, int numDest, int offset, const void* source, int n) const
{
    using namespace juce;
    using Reader = AudioFormatReader;
    const auto& h = header;
    const int channels = h.channels;
    switch (h.bitsPerSample)
    {
        case 8:
            if (h.unsignedBytes)
                Reader::ReadHelper<AudioData::Int32, AudioData::UInt8, Endianness>::read (dest, offset, numDest, source, channels, n);
            else Reader::ReadHelper<AudioData::Int32, AudioData::Int8, Endianness>::read (dest, offset, numDest, source, channels, n);
            break;
        case 16:
            Reader::ReadHelper<AudioData::Int32, AudioData::Int16, Endianness>::read (dest, offset, numDest, source, channels, n);
            break;
        case 24:
            Reader::ReadHelper<AudioData::Int32, AudioData::Int24, Endianness>::read (dest, offset, numDest, source, channels, n);
            break;
        // 32 bits, where the width alone does not tell floats from integers.
        default:
            if (h.floating)
                Reader::ReadHelper<AudioData::Float32, AudioData::Float32, Endianness>::read (dest, offset, numDest, source, channels, n);
            else Reader::ReadHelper<AudioData::Int32, AudioData::Int32, Endianness>::read (dest, offset, numDest, source, channels, n);
            break;
    }
}

// Looks at the n samples from `offset` alone, so blocks read earlier are not counted twice. It
// counts samples, not frames: a NaN in both channels of one frame adds 2. Null channels are
// skipped.
void SampleReader::silenceNonFinite (int* const* destSamples, int numDestChannels, int offset, int n)
{
    for (int c = 0; c < numDestChannels; ++c)
        if (auto* samples = reinterpret_cast<float*> (destSamples[c]))
            for (int i = offset; i < offset + n; ++i)
                if (! std::isfinite (samples[i]))
                {
                    samples[i] = 0.0f;
                    ++nonFinite;
                }
}

CheckedAudioReader::CheckedAudioReader (juce::InputStream* in, const AudioHeader& h) : SampleReader (in, h.formatName), header (h)
{
    sampleRate = h.sampleRate;
    bitsPerSample = (unsigned int) h.bitsPerSample;
    // The frames really present, not the declared number, so a truncated file ends where its data
    // does.
    lengthInSamples = h.frames;
    numChannels = (unsigned int) h.channels;
    usesFloatingPointData = h.floating;
}

bool CheckedAudioReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                      juce::int64 startSampleInFile, int numSamples)
{
    // Shortens numSamples as well as clearing. With 1000 frames, a request for 256 from 900 reads
    // 100 and leaves 156 zeros; one that starts past the end has nothing to read and succeeds as
    // silence.
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                                       lengthInSamples);
    if (numSamples <= 0) return true;

    const int frameBytes = header.bytesPerFrame();
    // With data at byte 44 and 16-bit stereo, frame 10 starts at 44 + 10 * 4 = 84.
    if (! input->setPosition (header.dataStart + startSampleInFile * frameBytes)) return false;

    constexpr int bufferBytes = 1 << 16;
    alignas (8) char buffer[bufferBytes];
    // Without this, framesPerRead would be 0 and the loop below would never advance.
    if (frameBytes > bufferBytes) return false;
    // Whole frames, so none is split between two reads: at 6 bytes a frame, 10922 frames use 65532
    // of the 65536 bytes.
    const int framesPerRead = bufferBytes / frameBytes;
    while (numSamples > 0)
    {
        const int n = std::min (framesPerRead, numSamples);
        if (input->read (buffer, n * frameBytes) != n * frameBytes)
            return false;   // the header said the frames were there: the file changed or broke

        if (header.littleEndian) convert<juce::AudioData::LittleEndian> (destSamples, numDestChannels, startOffsetInDestBuffer, buffer, n);
        else convert<juce::AudioData::BigEndian> (destSamples, numDestChannels, startOffsetInDestBuffer, buffer, n);

        if (header.floating) silenceNonFinite (destSamples, numDestChannels, startOffsetInDestBuffer, n);

        startOffsetInDestBuffer += n;
        numSamples -= n;
    }
    return true;
}

// The base gets no stream, as all reading goes through the decoder. It is initialised before
// `decoder`, so `d` can still be asked for its name before being moved from.
DecodedAudioReader::DecodedAudioReader (std::unique_ptr<juce::AudioFormatReader> d, juce::int64 frames)
    : SampleReader (nullptr, d->getFormatName()),
      decoder (std::move (d))
{
    sampleRate = decoder->sampleRate;
    bitsPerSample = decoder->bitsPerSample;
    // The caller's count replaces the decoder's own length and bounds every read.
    lengthInSamples = frames;
    numChannels = decoder->numChannels;
    usesFloatingPointData = decoder->usesFloatingPointData;
}

bool DecodedAudioReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                      juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                                       lengthInSamples);
    if (numSamples <= 0) return true;
    // A stream that decoded in the first pass but not now (damage the decoder met only on
    // this path) becomes silence, counted, rather than the end of the render.
    if (! decoder->readSamples (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples))
    {
        // Counts the whole request, even if the decoder had filled part of it.
        undecoded += numSamples;
        // All-zero bytes mean silence for integers and floats alike.
        for (int c = 0; c < numDestChannels; ++c)
            if (destSamples[c] != nullptr) std::memset (destSamples[c] + startOffsetInDestBuffer, 0, sizeof (int) * (size_t) numSamples);
        return true;
    }
    if (usesFloatingPointData) silenceNonFinite (destSamples, numDestChannels, startOffsetInDestBuffer, numSamples);
    return true;
}

}   // namespace vt::render
