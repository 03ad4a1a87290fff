// Fuzzes the renderer's file reading: any bytes opened as a WAV, AIFF, FLAC, Ogg Vorbis or
// MP3 file, then every frame read. A file must never crash, hang or read past its bytes; a
// WAV or AIFF it accepts must not claim more frames than its bytes hold, a compressed one
// no more than its decoder can make of them, and every sample read must be a finite number.
#include "AudioFiles.h"
#include "RenderErrors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "audio fuzz: %s\n", what);
    std::abort();
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // No copy: the sanitizer sees any read past the input's last byte.
    auto open = [&] { return std::make_unique<juce::MemoryInputStream> (data, size, false); };
    vt::render::OpenedAudio opened;
    try
    {
        opened = vt::render::openAudioStream (open, "input");
    }
    catch (const vt::render::FileError&)
    {
        return 0;
    }

    auto& reader = *opened.reader;
    const int channels = (int) reader.numChannels;
    const bool uncompressed = opened.formatName == "WAV file" || opened.formatName == "AIFF file";
    const auto frameBytes = (juce::int64) channels * reader.bitsPerSample / 8;
    const int bits = (int) reader.bitsPerSample;
    if (channels < 1 || channels > 2 || (uncompressed ? frameBytes <= 0 : bits < 4 || bits > 32))
        fail ("accepted a file with a channel count or sample size it cannot read");
    // The densest codec here packs a frame of 1152 samples into no fewer than 24 bytes, and
    // a FLAC frame of silence into a few: far fewer than 65536 samples a byte in any case.
    const auto most = uncompressed ? (juce::int64) size / std::max<juce::int64> (frameBytes, 1) : (juce::int64) size * 65536;
    if (reader.lengthInSamples < 0 || reader.lengthInSamples > most) fail ("more frames than the bytes allow");
    if (! (reader.sampleRate >= 8000.0 && reader.sampleRate <= 384000.0)) fail ("accepted a rate the engine cannot run at");

    // In uneven blocks, as the renderer reads with any --block.
    juce::AudioBuffer<float> block (channels, 777);
    for (juce::int64 pos = 0; pos < reader.lengthInSamples; pos += block.getNumSamples())
    {
        const int n = (int) std::min<juce::int64> (block.getNumSamples(), reader.lengthInSamples - pos);
        if (! reader.read (&block, 0, n, pos, true, channels > 1)) fail ("a frame the header promised could not be read");
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (block.getSample (c, i))) fail ("a sample that is not a finite number");
    }
    return 0;
}
