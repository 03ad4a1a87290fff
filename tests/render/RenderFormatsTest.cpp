// The formats the renderer reads and writes, against the WAV render of the same audio and
// against the tools of the trade (flac, oggenc, lame, sox) that make and check the fixtures.

#include "AudioFiles.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace vt::test
{
namespace
{
// A tone that moves through the gate's threshold: loud, then quiet, then loud again.
juce::AudioBuffer<float> movingTone (int channels, double rate, double seconds)
{
    juce::AudioBuffer<float> b (channels, (int) (rate * seconds));
    juce::Random random (11);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const double level = std::fmod (t, 0.4) < 0.2 ? 0.5 : 0.01;
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i,
                         (float) (level * std::sin (2.0 * juce::MathConstants<double>::pi * (440.0 + 110.0 * c) * t))
                             + 0.001f * (random.nextFloat() - 0.5f));
    }
    return b;
}

// What the renderer's own readers decode (JUCE's codecs), the whole file.
juce::AudioBuffer<float> decode (const juce::File& file)
{
    auto opened = vt::render::openAudioFile (file);
    juce::AudioBuffer<float> b ((int) opened.reader->numChannels, (int) opened.reader->lengthInSamples);
    opened.reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

juce::String shell (const juce::File& folder, const juce::String& script)
{
    const auto run = runScript (folder, script);
    EXPECT_EQ (run.exitCode, 0) << script << ": " << run.err;
    return run.err;
}

void expectSameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const juce::String& what)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels()) << what;
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples()) << what;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! juce::exactlyEqual (a.getSample (c, i), b.getSample (c, i)))
            {
                ADD_FAILURE() << what << ": channel " << c << " sample " << i << ": " << a.getSample (c, i) << " against "
                              << b.getSample (c, i);
                return;
            }
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

// FLAC is lossless: a FLAC input renders exactly as the WAV it was made from. Ogg Vorbis
// and MP3 render exactly as their decoded audio does (JUCE's own decoders), and that
// audio is the tone within what the codecs give.
TEST (RenderFormats, EveryInputFormatRendersAsItsDecodedAudio)
{
    struct Case
    {
        const char* name;
        const char* make;
        bool lossless;
    };
    const Case cases[] = {
        { "in16.flac", "flac -s -f -o in16.flac src16.wav", true },  { "in24.flac", "flac -s -f -o in24.flac src24.wav", true },
        { "mono.flac", "flac -s -f -o mono.flac mono.wav", true },   { "in.ogg", "oggenc -Q -q 6 -o in.ogg src16.wav", false },
        { "in.mp3", "lame --quiet -b 192 src16.wav in.mp3", false }, { "mono.mp3", "lame --quiet -b 96 mono.wav mono.mp3", false },
    };
    ScratchFolder scratch;
    const double rate = 44100.0;
    const auto tone = movingTone (2, rate, 1.2);
    writeAudio (scratch.dir.getChildFile ("src16.wav"), tone, rate, 16);
    writeAudio (scratch.dir.getChildFile ("src24.wav"), tone, rate, 24);
    auto mono = tone;
    mono.setSize (1, mono.getNumSamples(), true);
    writeAudio (scratch.dir.getChildFile ("mono.wav"), mono, rate, 16);

    for (const auto& c : cases)
    {
        shell (scratch.dir, c.make);
        const auto name = juce::String (c.name);
        const auto reference
            = c.lossless ? name.upToFirstOccurrenceOf (".", false, false).replace ("in", "src") + ".wav" : "decoded-" + name + ".wav";
        if (! c.lossless)
        {
            // The decoded audio as float, so that the WAV holds exactly what the decoder gave.
            const auto decoded = decode (scratch.dir.getChildFile (name));
            writeAudio (scratch.dir.getChildFile (reference), decoded, rate, 32);
            const auto& original = name.startsWith ("mono") ? mono : tone;
            EXPECT_NEAR (rmsDb (decoded, rate, 0.0, 1.2), rmsDb (original, rate, 0.0, 1.2), 0.5) << name;
        }

        const auto direct = runRenderer (scratch.dir, { name, "-o", "direct.wav" });
        ASSERT_EQ (direct.exitCode, 0) << name << ": " << direct.err;
        EXPECT_TRUE (direct.err.isEmpty()) << name << ": " << direct.err;
        const auto viaWav = runRenderer (scratch.dir, { reference, "-o", "reference.wav" });
        ASSERT_EQ (viaWav.exitCode, 0) << reference << ": " << viaWav.err;
        expectSameSamples (readAudio (scratch.dir.getChildFile ("direct.wav")).samples,
                           readAudio (scratch.dir.getChildFile ("reference.wav")).samples, name);
        EXPECT_TRUE (direct.out.contains (name.endsWith ("flac")  ? "(FLAC file,"
                                          : name.endsWith ("ogg") ? "(Ogg Vorbis file,"
                                                                  : "(MP3 file,"))
            << direct.out;
    }
}

// A compressed file cut short renders what it holds: a FLAC names the length its stream
// information claims, in one warning; an Ogg Vorbis file ends at its last whole page, as
// oggdec decodes it.
TEST (RenderFormats, CutCompressedFilesRenderWhatTheyHold)
{
    ScratchFolder scratch;
    const double rate = 48000.0;
    writeAudio (scratch.dir.getChildFile ("src.wav"), movingTone (2, rate, 2.0), rate, 16);
    auto cut = [&] (const char* from, const char* to, double share) {
        juce::MemoryBlock bytes;
        scratch.dir.getChildFile (from).loadFileAsData (bytes);
        scratch.dir.getChildFile (to).replaceWithData (bytes.getData(), (size_t) ((double) bytes.getSize() * share));
    };
    shell (scratch.dir, "flac -s -f -o whole.flac src.wav && oggenc -Q -o whole.ogg src.wav");
    cut ("whole.flac", "cut.flac", 0.5);
    cut ("whole.ogg", "cut.ogg", 0.75);
    shell (scratch.dir, "oggdec -Q -o cut-ogg.wav cut.ogg");

    const auto flac = runRenderer (scratch.dir, { "cut.flac", "-o", "flac.wav" });
    ASSERT_EQ (flac.exitCode, 0) << flac.err;
    EXPECT_TRUE (flac.err.contains ("(FLAC file) claims 96000 frames but holds ")) << flac.err;
    EXPECT_EQ (juce::StringArray::fromLines (flac.err.trimEnd()).size(), 1) << flac.err;
    const int held = flac.err.fromFirstOccurrenceOf ("but holds ", false, false).getIntValue();
    EXPECT_GT (held, 20000);
    EXPECT_LT (held, 96000);
    EXPECT_EQ (readAudio (scratch.dir.getChildFile ("flac.wav")).samples.getNumSamples(), held);

    const auto ogg = runRenderer (scratch.dir, { "cut.ogg", "-o", "ogg.wav" });
    ASSERT_EQ (ogg.exitCode, 0) << ogg.err;
    const int oggFrames = readAudio (scratch.dir.getChildFile ("ogg.wav")).samples.getNumSamples();
    EXPECT_EQ (oggFrames, readAudio (scratch.dir.getChildFile ("cut-ogg.wav")).samples.getNumSamples());
    EXPECT_GT (oggFrames, 0);
    EXPECT_LT (oggFrames, 96000);
}

// Each output format holds what the others hold at its depth: FLAC the same samples as the
// WAV of its depth (16-bit with the same dither), 24-bit as the framework's writer made it,
// and sox reads every WAV without a word of warning.
TEST (RenderFormats, OutputsAgreeAndSoxReadsThemQuietly)
{
    ScratchFolder scratch;
    const double rate = 48000.0;
    for (int channels : { 1, 2 })
    {
        writeAudio (scratch.dir.getChildFile ("in.wav"), movingTone (channels, rate, 0.7), rate, 24);
        struct Case
        {
            juce::StringArray args;
            const char* file;
            int bits;
        };
        const Case cases[] = {
            { { "-o", "f32.wav" }, "f32.wav", 32 },
            { { "-o", "i24.wav", "--bits", "24" }, "i24.wav", 24 },
            { { "-o", "i16.wav", "--bits", "16" }, "i16.wav", 16 },
            { { "-o", "i24.flac" }, "i24.flac", 24 },
            { { "-o", "i16.flac", "--bits", "16" }, "i16.flac", 16 },
            { { "-o", "named.wav", "--format", "wav", "--bits", "16" }, "named.wav", 16 },
        };
        for (const auto& c : cases)
        {
            auto args = c.args;
            args.insert (0, "in.wav");
            const auto run = runRenderer (scratch.dir, args);
            ASSERT_EQ (run.exitCode, 0) << args.joinIntoString (" ") << ": " << run.err;
        }
        for (const char* wav : { "f32.wav", "i24.wav", "i16.wav" })
            EXPECT_EQ (shell (scratch.dir, juce::String ("sox ") + wav + " -n"), "") << wav << ": sox warned";
        shell (scratch.dir, "flac -s -f -d -o i24-flac.wav i24.flac && flac -s -f -d -o i16-flac.wav i16.flac");

        expectSameSamples (readAudio (scratch.dir.getChildFile ("i24-flac.wav")).samples,
                           readAudio (scratch.dir.getChildFile ("i24.wav")).samples, "24-bit FLAC against WAV");
        expectSameSamples (readAudio (scratch.dir.getChildFile ("i16-flac.wav")).samples,
                           readAudio (scratch.dir.getChildFile ("i16.wav")).samples, "16-bit FLAC against WAV");
        expectSameSamples (decode (scratch.dir.getChildFile ("i24.flac")), readAudio (scratch.dir.getChildFile ("i24.wav")).samples,
                           "24-bit FLAC read back by the renderer");
        EXPECT_EQ (bytesOf (scratch.dir.getChildFile ("named.wav")), bytesOf (scratch.dir.getChildFile ("i16.wav")));
        EXPECT_EQ (readAudio (scratch.dir.getChildFile ("i16.wav")).bits, 16);
        EXPECT_EQ (readAudio (scratch.dir.getChildFile ("f32.wav")).bits, 32);

        // The float file's header: the format chunk with its extension, then the fact chunk
        // giving the length in frames.
        const auto f32 = bytesOf (scratch.dir.getChildFile ("f32.wav"));
        const auto* h = static_cast<const juce::uint8*> (f32.getData());
        int fmt = -1;
        for (int i = 12; i + 4 <= 104 && fmt < 0; ++i)
            if (std::memcmp (h + i, "fmt ", 4) == 0) fmt = i;
        ASSERT_GT (fmt, 0);
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (h + fmt + 4), 18u);
        EXPECT_EQ (juce::ByteOrder::littleEndianShort (h + fmt + 8), 3u);
        EXPECT_EQ (juce::ByteOrder::littleEndianShort (h + fmt + 24), 0u);
        EXPECT_EQ (std::memcmp (h + fmt + 26, "fact", 4), 0);
        EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (h + fmt + 34), (int) (0.7 * rate));
    }
}

// The dither: triangular, of one step either way, without a trace of the signal, and the
// same on every render.
TEST (RenderFormats, SixteenBitDitherIsTriangularCentredAndRepeatable)
{
    ScratchFolder scratch;
    const double rate = 48000.0;
    juce::AudioBuffer<float> silence (2, 96000);
    silence.clear();
    writeAudio (scratch.dir.getChildFile ("silence.wav"), silence, rate, 16);
    writeAudio (scratch.dir.getChildFile ("tone.wav"), movingTone (2, rate, 2.0), rate, 24);
    for (const char* out : { "s1.wav", "s2.wav" })
        ASSERT_EQ (runRenderer (scratch.dir, { "silence.wav", "-o", out, "--bits", "16" }).exitCode, 0);
    EXPECT_EQ (bytesOf (scratch.dir.getChildFile ("s1.wav")), bytesOf (scratch.dir.getChildFile ("s2.wav")));

    // Silence dithered: a step of ±1 where the two uniform values differ by more than half
    // a step, an eighth of the time each way; never more.
    const auto dithered = readAudio (scratch.dir.getChildFile ("s1.wav")).samples;
    int counts[3] = {};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < dithered.getNumSamples(); ++i)
        {
            const int v = (int) std::lround (dithered.getSample (c, i) * 32768.0f);
            ASSERT_LE (std::abs (v), 1) << "sample " << i;
            ++counts[v + 1];
        }
    const double n = 2.0 * dithered.getNumSamples();
    EXPECT_NEAR (counts[0] / n, 0.125, 0.005);
    EXPECT_NEAR (counts[2] / n, 0.125, 0.005);

    // A signal: the error against the float render has mean 0, the variance of TPDF dither
    // with rounding (a quarter of a step squared) and stays within one and a half steps.
    ASSERT_EQ (runRenderer (scratch.dir, { "tone.wav", "-o", "t16.wav", "--bits", "16" }).exitCode, 0);
    ASSERT_EQ (runRenderer (scratch.dir, { "tone.wav", "-o", "t32.wav" }).exitCode, 0);
    const auto q = readAudio (scratch.dir.getChildFile ("t16.wav")).samples;
    const auto f = readAudio (scratch.dir.getChildFile ("t32.wav")).samples;
    double sum = 0.0, squares = 0.0, largest = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < q.getNumSamples(); ++i)
        {
            const double e = ((double) q.getSample (c, i) - (double) f.getSample (c, i)) * 32768.0;
            sum += e;
            squares += e * e;
            largest = std::max (largest, std::abs (e));
        }
    const double m = 2.0 * q.getNumSamples();
    EXPECT_NEAR (sum / m, 0.0, 0.01);
    EXPECT_NEAR (squares / m - (sum / m) * (sum / m), 0.25, 0.01);
    EXPECT_LE (largest, 1.5);
}

}   // namespace
}   // namespace vt::test
