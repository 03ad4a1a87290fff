// Fuzzes the renderer's file reading: any bytes opened as a WAV or AIFF file, then every
// frame read. A file must never crash, hang or read past its bytes; one it accepts must not
// claim more frames than its bytes hold, and every sample read must be a finite number.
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // No copy: the sanitizer sees any read past the input's last byte.
    auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    vt::render::OpenedAudio opened;
    try
    {
        opened = vt::render::openAudioStream (std::move (stream), "input");
    }
    catch (const vt::render::FileError&)
    {
        return 0;
    }

    auto& reader = *opened.reader;
    const int channels = (int) reader.numChannels;
    const auto frameBytes = (juce::int64) channels * reader.bitsPerSample / 8;
    if (channels < 1 || channels > 2 || frameBytes <= 0)
        fail ("accepted a file with a channel count or sample size it cannot read");
    if (reader.lengthInSamples < 0 || reader.lengthInSamples * frameBytes > (juce::int64) size)
        fail ("more frames than the bytes allow");
    if (! (reader.sampleRate >= 8000.0 && reader.sampleRate <= 384000.0))
        fail ("accepted a rate the engine cannot run at");

    // In uneven blocks, as the renderer reads with any --block.
    juce::AudioBuffer<float> block (channels, 777);
    for (juce::int64 pos = 0; pos < reader.lengthInSamples; pos += block.getNumSamples())
    {
        const int n = (int) std::min<juce::int64> (block.getNumSamples(), reader.lengthInSamples - pos);
        if (! reader.read (&block, 0, n, pos, true, channels > 1))
            fail ("a frame the header promised could not be read");
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (block.getSample (c, i)))
                    fail ("a sample that is not a finite number");
    }
    return 0;
}
