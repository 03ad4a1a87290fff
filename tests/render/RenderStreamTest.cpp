// The renderer on long and damaged files: the same bytes as before for files that fit in
// memory, flat memory for long ones, clear errors for broken ones, and clean interrupts.

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace vt::test
{
namespace
{
// A take with something for a gate to do: bursts of a tone over a low noise, seeded.
juce::AudioBuffer<float> seededTake (int channels, double rate, double seconds, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, (int) (rate * seconds));
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const bool burst = std::fmod (t, 0.5) < 0.12;
        const float tone = burst ? 0.6f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t) : 0.0f;
        for (int c = 0; c < channels; ++c) b.setSample (c, i, tone + 0.004f * (random.nextFloat() * 2.0f - 1.0f));
    }
    return b;
}

juce::String fnv1a (const juce::MemoryBlock& data, size_t from = 0, size_t to = SIZE_MAX)
{
    juce::uint64 h = 0xcbf29ce484222325ull;
    for (size_t i = from; i < std::min (to, data.getSize()); ++i) h = (h ^ (juce::uint8) data[i]) * 0x100000001b3ull;
    return juce::String::toHexString ((juce::int64) h).paddedLeft ('0', 16);
}

// The sample bytes of a WAV's data chunk, whatever chunks come before it.
juce::String fnv1aOfSamples (const juce::MemoryBlock& wav)
{
    const auto* bytes = static_cast<const juce::uint8*> (wav.getData());
    for (size_t pos = 12; pos + 8 <= wav.getSize();)
    {
        const size_t length = juce::ByteOrder::littleEndianInt (bytes + pos + 4);
        if (std::memcmp (bytes + pos, "data", 4) == 0) return fnv1a (wav, pos + 8, pos + 8 + length);
        pos += 8 + length + (length & 1);
    }
    return "no data chunk";
}

// Outputs of the renderer as it was when it held whole files in memory: streaming must
// not change a byte of their samples. The 24-bit file is pinned whole; the float ones
// have since gained the extensible format and fact chunks, so their samples are pinned.
TEST (RenderStream, SameBytesAsTheWholeFileRenderer)
{
    struct Case
    {
        bool aiff;
        int channels;
        double rate;
        int bits;
        double seconds;
        juce::StringArray args;
        const char* fnv;
        bool whole;
    };
    const Case cases[] = {
        { false, 2, 48000.0, 16, 2.3, {}, "f66d3e31d9ca10e7", false },
        { false, 2, 44100.0, 32, 1.7, { "--align", "--bits", "24" }, "f4b9367a9669cf74", true },
        { true, 1, 96000.0, 24, 1.1, { "--full", "--set", "look=5", "--align", "--block", "100" }, "beed867309151fd7", false },
        { false, 1, 22050.0, 8, 0.6, { "--block", "1" }, "d5b8308d88ea3661", false },
        { true, 2, 48000.0, 16, 1.3, { "--align", "--plot", "take.png", "--block", "333" }, "b6c3288deaa28381", false },
        { false, 2, 32000.0, 24, 0.01, { "--full", "--block", "4096" }, "6de0996bdaeee24c", false },
    };
    int seed = 1;
    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        const auto name = juce::String ("take.") + (c.aiff ? "aiff" : "wav");
        writeAudio (scratch.dir.getChildFile (name), seededTake (c.channels, c.rate, c.seconds, seed++), c.rate, c.bits, c.aiff);
        auto args = c.args;
        args.addArray ({ name, "-o", "out.wav" });
        const auto run = runRenderer (scratch.dir, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        juce::MemoryBlock written;
        scratch.dir.getChildFile ("out.wav").loadFileAsData (written);
        const auto sum = c.whole ? fnv1a (written) : fnv1aOfSamples (written);
        EXPECT_EQ (sum, juce::String (c.fnv)) << args.joinIntoString (" ");
    }
}

// Files written byte by byte, to damage them exactly.
struct Bytes
{
    juce::MemoryOutputStream out;
    bool big = false;

    Bytes& id (const char* four)
    {
        out.write (four, 4);
        return *this;
    }
    Bytes& u32 (juce::uint32 v)
    {
        big ? out.writeIntBigEndian ((int) v) : out.writeInt ((int) v);
        return *this;
    }
    Bytes& u16 (int v)
    {
        big ? out.writeShortBigEndian ((short) v) : out.writeShort ((short) v);
        return *this;
    }
    Bytes& raw (const void* data, size_t n)
    {
        out.write (data, n);
        return *this;
    }
    Bytes& frames (int n, int frameBytes, int fill = -1)
    {
        for (int i = 0; i < n * frameBytes; ++i) out.writeByte ((char) (fill >= 0 ? fill : (i * 37) & 0x3f));
        return *this;
    }
    juce::MemoryBlock block() { return out.getMemoryBlock(); }
};

struct WavShape
{
    int tag = 1, channels = 2, rate = 48000, bits = 16, align = -1;
    juce::uint32 fmtSize = 16;
    juce::uint32 dataSize = 0;   // declared
    int frames = 100;            // really there
    bool dataFirst = false;
    bool junkPastEnd = false;   // a chunk before the data that claims more than the file holds
    int fill = -1;              // every data byte this value (0xff: float samples not numbers)
};

juce::MemoryBlock wav (const WavShape& s)
{
    const int frameBytes = s.channels * s.bits / 8;
    Bytes b;
    b.id ("RIFF").u32 (36 + (juce::uint32) (s.frames * frameBytes)).id ("WAVE");
    auto fmt = [&] {
        b.id ("fmt ")
            .u32 (s.fmtSize)
            .u16 (s.tag)
            .u16 (s.channels)
            .u32 ((juce::uint32) s.rate)
            .u32 ((juce::uint32) (s.rate * frameBytes))
            .u16 (s.align >= 0 ? s.align : frameBytes)
            .u16 (s.bits);
    };
    if (! s.dataFirst) fmt();
    if (s.junkPastEnd) b.id ("LIST").u32 (1u << 30);
    b.id ("data").u32 (s.dataSize != 0 ? s.dataSize : (juce::uint32) (s.frames * frameBytes)).frames (s.frames, frameBytes, s.fill);
    if (s.dataFirst) fmt();
    return b.block();
}

struct AiffShape
{
    const char* compression = nullptr;   // AIFC when set
    int channels = 1, bits = 16;
    juce::uint32 commFrames = 100;
    juce::uint32 ssndOffset = 0;
    int frames = 100;
};

juce::MemoryBlock aiff (const AiffShape& s)
{
    const int frameBytes = s.channels * s.bits / 8;
    Bytes b;
    b.big = true;
    b.id ("FORM").u32 (0).id (s.compression != nullptr ? "AIFC" : "AIFF");
    const juce::uint8 rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    b.id ("COMM").u32 (s.compression != nullptr ? 22 : 18).u16 (s.channels).u32 (s.commFrames).u16 (s.bits).raw (rate48k, 10);
    if (s.compression != nullptr) b.id (s.compression);
    b.id ("SSND").u32 (8 + (juce::uint32) (s.frames * frameBytes)).u32 (s.ssndOffset).u32 (0).frames (s.frames, frameBytes);
    auto bytes = b.block();
    const auto formBytes = (juce::uint32) bytes.getSize() - 8;
    for (int i = 0; i < 4; ++i) bytes[4 + i] = (char) (formBytes >> (24 - 8 * i));
    return bytes;
}

// A damaged file is either cut to what it really holds, with one warning, or refused with
// one line and exit code 1; nothing is ever left behind for a refused one.
TEST (RenderStream, DamagedFilesAreCutOrRefusedInOneLine)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int exitCode;
        const char* says;
        int framesOut;
    };
    WavShape huge;   // 83 bytes that claim about 3 GB
    huge.frames = 9;
    huge.dataSize = 0xc0000000u;
    auto streamed = wav ({});   // a writer that never came back to fill in the RIFF size
    for (int i = 4; i < 8; ++i) streamed[i] = 0;
    auto cut = wav ({});
    cut.setSize (44 + 4 * 60 + 3);
    WavShape notNumbers;
    notNumbers.tag = 3;
    notNumbers.bits = 32;
    notNumbers.fill = 0xff;
    WavShape channelless, rateless, absurd, misaligned, adpcm, odd, double64, early, longFmt, junk;
    channelless.channels = 0;
    rateless.rate = 0;
    absurd.rate = 2000000000;
    misaligned.align = 6;
    adpcm.tag = 2;
    odd.bits = 12;
    double64.tag = 3;
    double64.bits = 64;
    early.dataFirst = true;
    longFmt.fmtSize = 4000;
    junk.junkPastEnd = true;
    AiffShape aiffLong, aiffFloat, aiffUnknown, aiffOffset;
    aiffLong.commFrames = 4000000000u;
    aiffFloat.compression = "fl32";
    aiffFloat.bits = 32;
    aiffUnknown.compression = "ima4";
    aiffOffset.ssndOffset = 100000;

    const Case cases[] = {
        { "claims-3-gb.wav", wav (huge), 0, "claims 805306368 frames but holds 9", 9 },
        { "cut-short.wav", cut, 0, "claims 100 frames but holds 60", 60 },
        { "whole.wav", wav ({}), 0, nullptr, 100 },
        { "riff-size-0.wav", streamed, 0, nullptr, 100 },
        { "not-numbers.wav", wav (notNumbers), 0, "200 samples of", 100 },
        { "no-channels.wav", wav (channelless), 1, "has no channels", -1 },
        { "rate-0.wav", wav (rateless), 1, "runs at 0 Hz", -1 },
        { "rate-absurd.wav", wav (absurd), 1, "runs at 2000000000 Hz", -1 },
        { "misaligned.wav", wav (misaligned), 1, "block alignment of 6 bytes does not match 2 channels of 16 bits", -1 },
        { "adpcm.wav", wav (adpcm), 1, "format this program cannot read", -1 },
        { "12-bit.wav", wav (odd), 1, "12-bit integer samples", -1 },
        { "double.wav", wav (double64), 1, "64-bit float samples", -1 },
        { "data-first.wav", wav (early), 1, "no format chunk before its audio data", -1 },
        { "long-fmt.wav", wav (longFmt), 1, "'fmt ' chunk runs past the end", -1 },
        { "list-past-end.wav", wav (junk), 1, "'LIST' chunk runs past the end", -1 },
        { "claims-long.aiff", aiff (aiffLong), 0, "claims 4000000000 frames but holds 100", 100 },
        { "float.aiff", aiff (aiffFloat), 0, nullptr, 100 },
        { "ima4.aiff", aiff (aiffUnknown), 1, "compressed as 'ima4'", -1 },
        { "offset.aiff", aiff (aiffOffset), 1, "sound data starts past the end of its chunk", -1 },
    };
    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        scratch.dir.getChildFile (c.name).replaceWithData (c.bytes.getData(), c.bytes.getSize());
        const auto run = runRenderer (scratch.dir, { c.name, "-o", "out.wav" });
        EXPECT_EQ (run.exitCode, c.exitCode) << c.name << ": " << run.err;
        if (c.says != nullptr) EXPECT_TRUE (run.err.contains (c.says)) << c.name << ": " << run.err;
        else EXPECT_TRUE (run.err.isEmpty()) << c.name << ": " << run.err;
        EXPECT_LE (juce::StringArray::fromLines (run.err.trimEnd()).size(), 1) << c.name << ": " << run.err;
        if (c.framesOut >= 0) EXPECT_EQ (readAudio (scratch.dir.getChildFile ("out.wav")).samples.getNumSamples(), c.framesOut) << c.name;
        else EXPECT_EQ (scratch.names(), juce::StringArray (c.name)) << c.name;
    }
}

// A write that fails says why, in the system's words, and claims no full disk it has not seen.
TEST (RenderStream, WriteFailureGivesTheSystemsReason)
{
    for (const char* output : { "out.wav", "out.flac" })
    {
        ScratchFolder scratch;
        writeAudio (scratch.dir.getChildFile ("take.wav"), seededTake (2, 48000.0, 3.0, 7), 48000.0, 32);
        const auto run = runRenderer (scratch.dir, { "take.wav", "-o", output }, "ulimit -f 200; trap '' XFSZ;");
        EXPECT_EQ (run.exitCode, 1) << run.err;
        EXPECT_TRUE (run.err.contains ("writing '" + scratch.dir.getChildFile (output).getFullPathName()
                                       + "' failed: " + juce::String (std::strerror (EFBIG))))
            << run.err;
        EXPECT_FALSE (run.err.contains ("disk full")) << run.err;
        EXPECT_EQ (scratch.names(), juce::StringArray ({ "take.wav" })) << output;
    }
}

// INT and TERM in the middle of a render: the part file goes, an older output stays, and
// the exit code tells which signal it was.
TEST (RenderStream, InterruptRemovesThePartFileAndKeepsTheOlderOutput)
{
    struct Case
    {
        const char* signal;
        int number;
    };
    for (const auto& c : { Case { "INT", SIGINT }, Case { "TERM", SIGTERM } })
    {
        ScratchFolder scratch;
        // Single-sample blocks make the render last a while: the signal lands mid-write.
        writeAudio (scratch.dir.getChildFile ("take.wav"), seededTake (2, 48000.0, 30.0, 3), 48000.0, 16);
        scratch.dir.getChildFile ("out.wav").replaceWithText ("an earlier render");
        const auto run = runScript (scratch.dir,
            rendererCommand() + " take.wav -o out.wav --block 1 & pid=$!; "
            "for i in $(seq 1 500); do [ -e .out.wav.part ] && break; sleep 0.01; done; "
            "sleep 0.1; kill -" + juce::String (c.signal) + " $pid; wait $pid; echo $?");
        EXPECT_EQ (run.out.trim().getIntValue(), 128 + c.number) << c.signal << ": " << run.err;
        EXPECT_TRUE (run.err.contains (juce::String ("stopped by SIG") + c.signal)) << run.err;
        EXPECT_EQ (juce::StringArray::fromLines (run.err.trimEnd()).size(), 1) << run.err;
        EXPECT_EQ (scratch.dir.getChildFile ("out.wav").loadFileAsString(), "an earlier render") << c.signal;
        EXPECT_EQ (scratch.names(), juce::StringArray ({ "out.wav", "take.wav" })) << c.signal;
    }
}

// A long file costs no more memory than a short one: both are read, rendered, plotted and
// written block by block. (The whole-file renderer held 2 x 56 MB more for the long one.)
TEST (RenderStream, MemoryStaysFlatWhateverTheLength)
{
    ScratchFolder scratch;
    auto writeLong = [&] (const char* name, int frames) {
        // A header and a repeating pattern, without a take of that size in memory.
        juce::FileOutputStream out (scratch.dir.getChildFile (name));
        Bytes head;
        const auto dataBytes = (juce::uint32) frames * 4u;
        head.id ("RIFF")
            .u32 (36 + dataBytes)
            .id ("WAVE")
            .id ("fmt ")
            .u32 (16)
            .u16 (1)
            .u16 (2)
            .u32 (48000)
            .u32 (48000 * 4)
            .u16 (4)
            .u16 (16)
            .id ("data")
            .u32 (dataBytes);
        out.write (head.block().getData(), head.block().getSize());
        std::vector<juce::int16> pattern (2 * 48000);
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = (juce::int16) ((i / 2) % 24000 < 6000 ? 12000.0 * std::sin (0.06 * (double) i) : (double) ((i * 7) % 64) - 32.0);
        for (int done = 0; done < frames; done += 48000) out.write (pattern.data(), (size_t) std::min (48000, frames - done) * 4);
    };
    writeLong ("short.wav", 1024 * 1024);
    writeLong ("long.wav", 8 * 1024 * 1024);
    const juce::StringArray options { "--align", "--plot", "p.png", "-o", "out.wav" };
    auto args = options;
    args.insert (0, "short.wav");
    const auto brief = runRenderer (scratch.dir, args);
    args.set (0, "long.wav");
    const auto lengthy = runRenderer (scratch.dir, args);
    ASSERT_EQ (brief.exitCode, 0) << brief.err;
    ASSERT_EQ (lengthy.exitCode, 0) << lengthy.err;
    const auto outBytes = scratch.dir.getChildFile ("out.wav").getSize();
    EXPECT_GE (outBytes, 8 * 8 * 1024 * 1024) << "all of it, as 32-bit float";
    EXPECT_LT (outBytes, 8 * 8 * 1024 * 1024 + 256);
    // The picture's drawing needs a few MB more for a busier curve; nothing grows with the length.
    EXPECT_LT (lengthy.peakKilobytes - brief.peakKilobytes, 48 * 1024)
        << "short " << brief.peakKilobytes << " kB, long " << lengthy.peakKilobytes << " kB";
}

}   // namespace
}   // namespace vt::test
