// The renderer as a user runs it: what it writes, what it refuses, and how it fails.

#include "NoisyDrumTake.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vt::test
{
namespace
{
// quietWindows takes 6 dB off this, so a window counts as loud from -32 dB RMS up. A sound's peaks
// stand above its RMS, so a window a little under the threshold may still hold samples that cross
// it.
constexpr double thresholdDb = -26.0;
constexpr double noiseOnlyDb = -40.0;   // the take's hiss and hum sit near -48 dBFS RMS

// Gives two identical channels of silence with a 1 kHz sine of amplitude 0.5 in them. Nothing
// bounds the writes, so burstAt + burstLength must not exceed seconds. At 48 kHz, a burst at 0.5 s
// lasting 0.05 s fills samples 24000 to 26399.
juce::AudioBuffer<float> toneBurst (double rate, double seconds, double burstAt, double burstLength)
{
    juce::AudioBuffer<float> b (2, (int) (rate * seconds));
    // A new AudioBuffer's samples are undefined, and the loop below writes only the burst, so the
    // silence around it has to be set here.
    b.clear();
    const int start = (int) (burstAt * rate);
    for (int i = 0; i < (int) (burstLength * rate); ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, start + i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
    return b;
}

// 10 ms windows of the take that hold only hiss and hum, lie far enough after the last
// sound above the threshold that a gate must have shut, and are not the one just before a
// hit (the look-ahead opens the gate early, as it should).
std::vector<double> quietWindows (const Audio& input, double settleSeconds)
{
    const double w = 0.01;
    std::vector<double> levels;
    // A last stretch shorter than 10 ms is left out, so rmsDb is not asked for a window that runs
    // past the end of the take.
    for (double t = 0.0; t + w <= input.samples.getNumSamples() / input.rate; t += w)
        levels.push_back (rmsDb (input.samples, input.rate, t, t + w));

    std::vector<double> starts;
    double lastLoud = -1.0;
    // Each window is judged together with the one after it, so the last has no successor and is
    // skipped. Writing i + 1 < size, not i < size - 1, keeps an empty list from wrapping round to
    // a huge unsigned bound.
    for (size_t i = 0; i + 1 < levels.size(); ++i)
    {
        const double t = (double) i * w;
        // Settling is counted from the end of the loud window. A loud window starting at 0.10 s
        // sets 0.11, so with 0.30 s to settle the first start that can be accepted is about 0.42
        // s.
        if (levels[i] > thresholdDb - 6.0) lastLoud = t + w;
        // The test on lastLoud rejects windows before the first loud sound: with the initial -1.0,
        // the window at 0 s would otherwise seem to have had a full second to settle. Levels
        // between -40 and -32 dB are neither quiet nor loud: they are not listed, but do not
        // restart the wait.
        if (levels[i] < noiseOnlyDb && levels[i + 1] < noiseOnlyDb && lastLoud >= 0.0 && t - lastLoud > settleSeconds) starts.push_back (t);
    }
    return starts;
}

// One run of the renderer on the demo take. settle comes last and has a default, so a case gives
// it only when 0.30 s is too short, as the ducking case does with 0.42.
struct DemoCase
{
    const char* name;
    juce::StringArray args;
    bool ducks;             // loud parts turned down, quiet ones left alone
    double settle = 0.30;   // hold 60 ms and release 180 ms, with a margin; a ducker's
                            // release climbs back 40 dB, a gate's is over once shut
};

// INSTANTIATE_TEST_SUITE_P registers these tests under Cases/RenderDemo. The plain TEST
// (RenderDemo, ...) tests further down do not use this class, so GetParam is not available to
// them.
class RenderDemo : public ::testing::TestWithParam<DemoCase>
{};

// The demo take through the gate: open within a hair on every hit, shut in the gaps;
// a ducker the other way round. Measured, not compared byte for byte.
TEST_P (RenderDemo, GatesTheTakeBetweenTheHits)
{
    ScratchFolder scratch;
    auto args = GetParam().args;
    // Input and output are measured over the same stretches of time below. Without --align the
    // output would come late by the latency, and each window would hold a different piece of
    // sound.
    args.add ("--align");
    const auto run = runRenderer (scratch.dir, args);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // No input is named in the arguments, so the renderer makes the take itself and writes it
    // beside the result. Reading it back gives the take at the rate of this run, which matters for
    // the 96 kHz case.
    const auto input = readAudio (scratch.dir.getChildFile ("demo-take.wav"));
    const auto output = readAudio (scratch.dir.getChildFile ("demo-take-gated.wav"));
    ASSERT_EQ (input.samples.getNumChannels(), 2);
    ASSERT_EQ (output.samples.getNumSamples(), input.samples.getNumSamples());
    EXPECT_EQ (output.rate, input.rate);

    for (double hit : gate::NoisyDrumTake::hitSeconds())
    {
        // The measure starts 5 ms into the hit, so that the gain still moving at its onset weighs
        // little, and covers 20 ms from there.
        const double from = hit + 0.005, to = hit + 0.025;
        const double in = rmsDb (input.samples, input.rate, from, to);
        const double out = rmsDb (output.samples, output.rate, from, to);
        if (GetParam().ducks) EXPECT_LT (out, in - 20.0) << "hit at " << hit << " s";
        else EXPECT_NEAR (out, in, 1.0) << "hit at " << hit << " s";
    }

    const auto quiet = quietWindows (input, GetParam().settle);
    // Twenty windows of 10 ms make the 0.2 s named in the message. With an empty list the loop
    // below would check nothing and the test would pass, so this has to stop it.
    ASSERT_GE (quiet.size(), 20u) << "the take should leave at least 0.2 s of bare noise";
    for (double t : quiet)
    {
        const double in = rmsDb (input.samples, input.rate, t, t + 0.01);
        const double out = rmsDb (output.samples, output.rate, t, t + 0.01);
        // The reverse of the check on the hits: a ducker must leave the noise within 1 dB, while a
        // gate must take at least 35 dB off it.
        if (GetParam().ducks) EXPECT_NEAR (out, in, 1.0) << "noise at " << t << " s";
        else EXPECT_LT (out, in - 35.0) << "noise at " << t << " s";
    }
}

// The block sizes cover very small, very large and one that is not a power of two. All the gating
// cases must meet the same limits, whatever the block size or rate. The lambda turns name into
// part of the test's name, so it must be unique here and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P (Cases, RenderDemo,
                          ::testing::Values (DemoCase { "PluginDefaults", {}, false },
                                             DemoCase { "PluginTinyBlocks", { "--block", "32" }, false },
                                             DemoCase { "PluginOddBlocks", { "--block", "1000" }, false },
                                             DemoCase { "PluginHugeBlocks", { "--block", "8192" }, false },
                                             DemoCase { "PluginAt96k", { "--rate", "96000" }, false },
                                             DemoCase { "WholeEngineDefaults", { "--full" }, false },
                                             DemoCase { "WholeEngineDucking", { "--set", "mode=duck" }, true, 0.42 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (RenderDemo, BypassGivesTheInputBackLinedUpOnceAwake)
{
    // The strings pick the branch below and label a failure. Bypass is asked for in two ways, by
    // its own option --bypass on and as a setting through --set bypass=on, and both must give the
    // input back.
    for (const char* mode : { "--bypass", "--full" })
    {
        ScratchFolder scratch;
        juce::StringArray args { "--align" };
        if (juce::String (mode) == "--bypass") args.addArray ({ "--bypass", "on" });
        else args.addArray ({ "--set", "bypass=on" });
        const auto run = runRenderer (scratch.dir, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto in = readAudio (scratch.dir.getChildFile ("demo-take.wav"));
        const auto out = readAudio (scratch.dir.getChildFile ("demo-take-gated.wav"));
        // This must stop the test, not just report: the loop below indexes the output by the
        // input's length.
        ASSERT_EQ (out.samples.getNumSamples(), in.samples.getNumSamples());

        // After a clean start the engine fades everything in over 4 ms, the dry path too.
        const int wakeFade = (int) std::lround (0.004 * in.rate);
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = wakeFade; i < in.samples.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (out.samples.getSample (c, i) - in.samples.getSample (c, i)));
        // 1.0e-6 is -120 dB relative to full scale, so this allows rounding but no audible gain
        // change and no shift, not even by one sample.
        EXPECT_LT (worst, 1.0e-6f) << mode;
    }
}

TEST (RenderDemo, DemoDirHoldsTheTakeAndTheResult)
{
    ScratchFolder scratch;
    // Neither out nor out/demo exists in the fresh scratch folder, so the renderer has to create
    // both levels before it writes the two audio files and the plot.
    const auto run = runRenderer (scratch.dir, { "--demo-dir", "out/demo", "--plot", "out/demo/take.png" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto folder = scratch.dir.getChildFile ("out/demo");
    for (const char* name : { "demo-take.wav", "demo-take-gated.wav", "take.png" })
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    // The folder was given as a relative path, but the summary must show the full one.
    EXPECT_TRUE (run.out.contains (folder.getChildFile ("demo-take-gated.wav").getFullPathName())) << run.out;
}

// The demo names its files itself, so one already there is the user's: it is kept, and the
// render refused with nothing written, unless --force asks for it to be replaced.
TEST (RenderDemo, ReplacesFilesAlreadyThereOnlyWhenForced)
{
    // Files put in place before the run, the arguments, and whether the run may replace them. In
    // the refused cases existing holds a single file, since the error is only searched for the
    // first name.
    struct Case
    {
        juce::StringArray existing;
        juce::StringArray args;
        bool replaced;
    };
    const Case cases[] = {
        { { "demo-take.wav" }, {}, false },
        { { "demo-take-gated.wav" }, {}, false },
        { { "d/demo-take.wav" }, { "--demo-dir", "d" }, false },
        { { "d/demo-take-gated.wav" }, { "--demo-dir", "d", "--plot", "d/take.png" }, false },
        { { "demo-take.wav" }, { "-o", "mine.wav" }, false },
        { { "demo-take.wav", "demo-take-gated.wav" }, { "--force" }, true },
        { { "d/demo-take.wav", "d/demo-take-gated.wav" }, { "--demo-dir", "d", "--force" }, true },
        { { "mine.wav" }, { "-o", "mine.wav" }, true },   // an output named on the command line
    };
    const juce::String users = "the user's own";
    for (const auto& c : cases)
    {
        // A folder of its own for each case, so that the files one run writes are not found as
        // already there by the next.
        ScratchFolder scratch;
        const auto what = c.existing.joinIntoString (", ") + " with '" + c.args.joinIntoString (" ") + "'";
        scratch.dir.getChildFile ("d").createDirectory();
        for (const auto& name : c.existing) scratch.dir.getChildFile (name).replaceWithText (users);
        // contains matches whole arguments, so only the cases with --demo-dir d look into d. The
        // empty child path leads back to the scratch folder itself.
        const auto folder = scratch.dir.getChildFile (c.args.contains ("d") ? "d" : "");
        auto filesThere = [&] {
            juce::StringArray names;
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*")) names.add (f.getFileName());
            // The order in which a folder lists its files is not defined, so both lists are sorted
            // before they are compared.
            names.sort (false);
            return names;
        };
        const auto before = filesThere();

        const auto run = runRenderer (scratch.dir, c.args);
        // The files held plain text before the run, so reading any samples from them proves that
        // they were replaced by audio.
        if (c.replaced)
        {
            ASSERT_EQ (run.exitCode, 0) << what << ": " << run.err;
            for (const auto& name : c.existing)
                EXPECT_GT (readAudio (scratch.dir.getChildFile (name)).samples.getNumSamples(), 0) << what << ": " << name;
            continue;
        }
        EXPECT_EQ (run.exitCode, 2) << what << ": " << run.err;
        EXPECT_TRUE (run.err.contains (scratch.dir.getChildFile (c.existing[0]).getFullPathName())) << what << ": " << run.err;
        EXPECT_TRUE (run.err.contains ("--force")) << what << ": " << run.err;
        // trimEnd drops the closing line break, so any that is left means that a second line was
        // printed.
        EXPECT_EQ (run.err.trimEnd().indexOfChar ('\n'), -1) << what << ": more than one line: " << run.err;
        for (const auto& name : c.existing) EXPECT_EQ (scratch.dir.getChildFile (name).loadFileAsString(), users) << what;
        // Catches a refusal that comes too late, for instance one that finds demo-take-gated.wav
        // in the way after demo-take.wav has already been written.
        EXPECT_EQ (filesThere(), before) << what << ": files were written";
    }
}

// The output starts exactly `latency` samples late, or on time with --align, and the
// summary names the latency the look-ahead causes.
struct LatencyCase
{
    const char* name;
    double rate;
    juce::StringArray args;
    // In samples at the case's own rate, not in time: 96 at 48 kHz and 192 at 96 kHz are both 2
    // ms, and look=5 at 48 kHz gives 5 * 48 = 240.
    int latency;
};

class RenderLatency : public ::testing::TestWithParam<LatencyCase>
{};

TEST_P (RenderLatency, AlignLinesOutputUpWithInput)
{
    const auto& p = GetParam();
    ScratchFolder scratch;
    const auto in = scratch.dir.getChildFile ("burst.wav");
    const auto burst = toneBurst (p.rate, 1.0, 0.5, 0.05);
    writeAudio (in, burst, p.rate, 32);
    // The burst's first sample is zero, as the sine starts at phase 0. The second is already 0.5 *
    // sin (2 pi / 48) = 0.065 at 48 kHz, well over 0.01, so the onset is sharp to the sample. It
    // is taken from the buffer in memory and holds for both rounds.
    const int inOnset = firstAbove (burst, 0.01f);

    for (bool align : { false, true })
    {
        auto args = p.args;
        args.addArray ({ "burst.wav", "-o", "out.wav" });
        if (align) args.add ("--align");
        const auto run = runRenderer (scratch.dir, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // The summary must give the same latency in both rounds: --align moves the audio in the
        // file, but does not change the figure reported.
        EXPECT_EQ (reportedLatency (run.out), p.latency) << run.out;

        const auto out = readAudio (scratch.dir.getChildFile ("out.wav"));
        // The length stays that of the input even when the output is late, so without --align the
        // last latency samples of the delayed sound do not fit in the file.
        EXPECT_EQ (out.samples.getNumSamples(), burst.getNumSamples());
        EXPECT_EQ (firstAbove (out.samples, 0.01f) - inOnset, align ? 0 : p.latency) << (align ? "aligned" : "raw");
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, RenderLatency,
                          ::testing::Values (LatencyCase { "Plugin48k", 48000.0, {}, 96 },
                                             LatencyCase { "Plugin96kOneSampleBlocks", 96000.0, { "--block", "1" }, 192 },
                                             LatencyCase { "WholeEngineLongLookAhead", 48000.0, { "--set", "look=5" }, 240 },
                                             LatencyCase { "WholeEngineNoLookAhead", 44100.0, { "--set", "look=0" }, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Formats in, rate and channels kept, the chosen depth out.
TEST (RenderFiles, KeepsRateAndChannelsAndWritesTheChosenDepth)
{
    struct Case
    {
        bool aiff;
        int channels;
        double rate;
        int inBits;
        juce::StringArray args;
        int outBits;
    };
    // The second case shows that the depth does not follow the input: 16 bits in still give 32
    // out, unless --bits says otherwise.
    const Case cases[] = {
        { false, 2, 48000.0, 32, {}, 32 },
        { true, 1, 44100.0, 16, {}, 32 },
        { false, 1, 22050.0, 24, { "--bits", "24" }, 24 },
        { true, 2, 88200.0, 24, { "--bits", "24", "--full" }, 24 },
    };
    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        auto burst = toneBurst (c.rate, 0.5, 0.1, 0.2);
        // toneBurst makes two channels. For a mono case this drops the right one, and the true
        // keeps the samples of the channel that stays.
        burst.setSize (c.channels, burst.getNumSamples(), true);
        const auto name = juce::String ("in.") + (c.aiff ? "aiff" : "wav");
        writeAudio (scratch.dir.getChildFile (name), burst, c.rate, c.inBits, c.aiff);

        auto args = c.args;
        args.add (name);
        const auto run = runRenderer (scratch.dir, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // With no -o the output's name is the input's with -gated added, and the ending is .wav
        // for an AIFF input too.
        const auto out = readAudio (scratch.dir.getChildFile ("in-gated.wav"));
        EXPECT_EQ (out.samples.getNumChannels(), c.channels) << name;
        EXPECT_EQ (out.rate, c.rate) << name;
        EXPECT_EQ (out.bits, c.outBits) << name;
        EXPECT_EQ (out.samples.getNumSamples(), burst.getNumSamples()) << name;
        // The burst lasts from 0.1 to 0.3 s, so the window starts 50 ms into it. A sine of
        // amplitude 0.5 has an RMS of 0.354, or about -9 dB, which leaves roughly 1 dB for loss in
        // the gate.
        EXPECT_GT (rmsDb (out.samples, c.rate, 0.15, 0.3), -10.0) << name << ": the burst should pass";
    }
}

// An output already there is replaced in place: through links to the file they lead to
// (each link stays a link, the hidden part file goes beside the target), and with the
// permissions the file had.
TEST (RenderFiles, ReplacesTheOutputThroughLinksAndKeepsItsPermissions)
{
    ScratchFolder scratch;
    writeAudio (scratch.dir.getChildFile ("take.wav"), toneBurst (48000.0, 0.2, 0.05, 0.05), 48000.0, 16);
    const auto elsewhere = scratch.dir.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    // The mode is set after the text is written, because the process's umask shapes the
    // permissions of a newly made file.
    auto place = [&] (const char* name, const char* text, mode_t mode) {
        const auto f = scratch.dir.getChildFile (name);
        f.replaceWithText (text);
        ::chmod (f.getFullPathName().toRawUTF8(), mode);
    };
    // A relative target is read from the folder the link lies in, not from the working folder. A
    // failed ASSERT leaves only this lambda, and the test goes on.
    auto link = [&] (const char* name, const char* to) {
        ASSERT_EQ (::symlink (to, scratch.dir.getChildFile (name).getFullPathName().toRawUTF8()), 0);
    };
    place ("elsewhere/private.wav", "old", 0600);
    link ("linked.wav", "elsewhere/private.wav");
    link ("chained.wav", "linked.wav");
    link ("dangling.wav", "elsewhere/new.wav");
    // A common umask of 022 would turn a newly made file's 0664 into 0644, so this mode survives
    // only if it is carried over on purpose.
    place ("shared.wav", "old", 0664);
    place ("elsewhere/deep.wav", "old", 0640);
    // Followed from elsewhere this leads to elsewhere/deep.wav. Followed from the scratch folder,
    // where through-folder.wav lies, it would lead outside it, so each link of a chain has to be
    // resolved from its own place.
    link ("elsewhere/up.wav", "../elsewhere/deep.wav");
    link ("through-folder.wav", "elsewhere/up.wav");

    struct Case
    {
        const char* output;
        const char* lands;
        mode_t mode;
    };   // mode 0: not checked
    // The cases share one folder and run in this order: chained.wav replaces the render that
    // linked.wav has just left in private.wav, and must find and keep the same 0600.
    const Case cases[] = {
        { "linked.wav", "elsewhere/private.wav", 0600 },      { "chained.wav", "elsewhere/private.wav", 0600 },
        { "dangling.wav", "elsewhere/new.wav", 0 },           { "shared.wav", "shared.wav", 0664 },
        { "through-folder.wav", "elsewhere/deep.wav", 0640 },
    };
    for (const auto& c : cases)
    {
        const auto output = scratch.dir.getChildFile (c.output);
        const bool wasLink = output.isSymbolicLink();
        const auto run = runRenderer (scratch.dir, { "take.wav", "-o", c.output });
        ASSERT_EQ (run.exitCode, 0) << c.output << ": " << run.err;
        EXPECT_EQ (output.isSymbolicLink(), wasLink) << c.output;

        const auto target = scratch.dir.getChildFile (c.lands);
        EXPECT_FALSE (target.isSymbolicLink()) << c.output;
        // 0.2 s at 48 kHz is 9600 samples.
        EXPECT_EQ (readAudio (target).samples.getNumSamples(), 9600) << c.output << " should land in " << c.lands;
        struct stat st {};
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &st), 0);
        // The mask drops the file type bits from st_mode and keeps the permissions along with the
        // setuid, setgid and sticky bits.
        if (c.mode != 0) { EXPECT_EQ (st.st_mode & 07777, c.mode) << c.output; }
        // Any hidden file, at any depth, is a failure. The search has to go into subfolders, since
        // a part file for a linked output would lie in elsewhere.
        for (const auto& f : scratch.dir.findChildFiles (juce::File::findFiles, true, ".*"))
            ADD_FAILURE() << c.output << ": left behind " << f.getFullPathName();
    }
}

// Values are limited as the plug-in limits them, with a note, and read with its units.
TEST (RenderSettings, LimitsAndUnitsAsThePluginReadsThem)
{
    struct Case
    {
        juce::StringArray args;
        const char* shown;
        bool noted;
    };
    // The modes count from 0, so 2 is Duck, the last one, and 7 is brought down to it with a note.
    // A value in another unit but within range, such as 2s, is converted without one.
    const Case cases[] = {
        { { "--threshold", "-100" }, "threshold -80.0 dB", true },
        { { "--release", "2s" }, "release 2000 ms", false },
        { { "--release", "9000" }, "release 4000 ms", true },
        { { "--set", "mode=duck" }, "mode Duck", false },
        { { "--set", "mode=2" }, "mode Duck", false },
        { { "--set", "mode=7" }, "mode Duck", true },
        { { "--set", "keyhp=1.5kHz" }, "keyhp 1500 Hz", false },
        { { "--set", "hold=0" }, "hold 1.00 ms", true },
        { { "--set", "listen=on" }, "listen on", false },
    };
    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        const auto run = runRenderer (scratch.dir, c.args);
        ASSERT_EQ (run.exitCode, 0) << c.args.joinIntoString (" ") << ": " << run.err;
        EXPECT_TRUE (run.out.contains (c.shown)) << c.args.joinIntoString (" ") << "\n" << run.out;
        // Checked both ways: a limited value must be noted, and one within range must not be.
        EXPECT_EQ (run.err.contains ("limited"), c.noted) << c.args.joinIntoString (" ") << ": " << run.err;
    }
}

// Every refusal is one clear line on stderr and a non-zero exit, and leaves nothing behind.
TEST (RenderErrors, RefusesWithOneLineAndTheRightExitCode)
{
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* says;
    };
    // Exit code 1 goes with files and folders that are missing or cannot be used, 2 with a command
    // line that makes no sense. A malformed line in an automation file counts as the second kind,
    // a missing automation file as the first.
    const Case cases[] = {
        { { "missing.wav" }, 1, "does not exist" },
        { { "afolder" }, 1, "is a folder" },
        { { "garbage.wav" }, 1, "not a WAV, RF64, AIFF, FLAC, Ogg Vorbis or MP3 file" },
        { { "notes.mp3" }, 1, "is a damaged MP3 file" },
        { { "opus.ogg" }, 1, "only Ogg Vorbis is read" },
        { { "three.wav" }, 1, "only mono and stereo" },
        { { "good.wav", "-o", "nofolder/out.wav" }, 1, "folder does not exist" },
        { { "--frobnicate" }, 2, "unknown option --frobnicate" },
        { { "--set", "foo=1" }, 2, "unknown setting 'foo'" },
        { { "--set", "mode" }, 2, "ID=VALUE" },
        { { "--threshold", "loud" }, 2, "cannot read 'loud'" },
        { { "--threshold", "-12,5" }, 2, "decimals with a point" },
        { { "--release", "12 parsecs" }, 2, "unexpected 'parsecs'" },
        { { "--set", "mode=sideways" }, 2, "Gate, Expander, Duck" },
        { { "--bypass", "maybe" }, 2, "on or off" },
        { { "--threshold" }, 2, "needs a value" },
        { { "--block", "0" }, 2, "--block must lie between 1 and 65536" },
        { { "--block", "fast" }, 2, "whole number" },
        { { "--bits", "12" }, 2, "16 (dithered), 24 (integer) or 32" },
        { { "good.wav", "--format", "flac", "--bits", "32" }, 2, "FLAC holds 16 or 24-bit" },
        { { "good.wav", "--format", "ogg" }, 2, "--format must be wav or flac" },
        { { "good.wav", "--format", "flac", "-o", "out.wav" }, 2, "another format than --format flac" },
        { { "good.wav", "--rate", "44100" }, 2, "demo" },
        { { "good.wav", "--demo-dir", "d" }, 2, "demo" },
        { { "good.wav", "--force" }, 2, "demo" },
        { { "good.wav", "-o", "out.mp3" }, 2, "written as WAV or FLAC" },
        { { "good.wav", "other.wav" }, 2, "-d OUTDIR" },
        { { "-d", "out", "good.wav", "-o", "x.wav" }, 2, "-o names one output" },
        { { "-d", "out", "good.wav", "--plot", "x.png" }, 2, "--plot draws one render" },
        { { "good.wav", "--jobs", "2" }, 2, "--jobs sets how many files" },
        { { "good.wav", "--set", "ext=on" }, 2, "give it with --key FILE" },
        { { "good.wav", "--at", "1s:ext=on" }, 2, "give it with --key FILE" },
        { { "good.wav", "--key", "good.wav", "--set", "ext=off" }, 2, "ext=off leaves unused" },
        { { "good.wav", "--key", "rate44k.wav" }, 1, "give a key of the input's rate" },
        { { "good.wav", "--key", "missing.wav" }, 1, "does not exist" },
        { { "good.wav", "--at", "threshold=-30" }, 2, "TIME:ID=VALUE" },
        { { "good.wav", "--at", "1x:threshold=-30" }, 2, "not a whole number of samples or a time in s or ms" },
        { { "good.wav", "--at", "1.5:threshold=-30" }, 2, "not a whole number of samples" },
        { { "good.wav", "--at", "1s:foo=1" }, 2, "unknown setting 'foo'" },
        { { "good.wav", "--at", "1s:threshold=loud" }, 2, "cannot read 'loud'" },
        { { "good.wav", "--automation", "missing.txt" }, 1, "does not exist" },
        { { "good.wav", "--automation", "bad-moves.txt" }, 2, "'bad-moves.txt' line 2: wants TIME ID VALUE" },
        // A plot that cannot be written is refused before the audio is written, not after.
        { { "good.wav", "-o", "out.wav", "--plot", "nofolder/p.png" }, 1, "folder does not exist" },
    };

    for (const auto& c : cases)
    {
        // Every case gets the same full set of files, so that only its arguments decide which
        // refusal comes.
        ScratchFolder scratch;
        scratch.dir.getChildFile ("afolder").createDirectory();
        scratch.dir.getChildFile ("garbage.wav").replaceWithText ("RIFF? not really, just text pretending to be audio");
        scratch.dir.getChildFile ("notes.mp3").replaceWithText ("ID3 and nothing else");
        juce::AudioBuffer<float> three (3, 4800);
        three.clear();
        writeAudio (scratch.dir.getChildFile ("three.wav"), three, 48000.0, 16);
        writeAudio (scratch.dir.getChildFile ("good.wav"), toneBurst (48000.0, 0.2, 0.05, 0.05), 48000.0, 16);
        writeAudio (scratch.dir.getChildFile ("rate44k.wav"), toneBurst (44100.0, 0.2, 0.05, 0.05), 44100.0, 16);
        scratch.dir.getChildFile ("bad-moves.txt").replaceWithText ("# time id value\n0.5s threshold\n");
        {
            // An Ogg page whose first packet is an Opus header: Ogg, but not Vorbis.
            juce::MemoryOutputStream ogg;
            ogg.write ("OggS", 4);
            ogg.writeRepeatedByte (0, 22);   // version, flags, position, serial, sequence, checksum
            ogg.writeByte (1);               // one segment
            ogg.writeByte (19);
            // The length is given because the data holds zero bytes, at which a C string would
            // end. It must match the segment length of 19 written just before.
            ogg.write ("OpusHead\1\2\0\0\x80\xbb\0\0\0\0\0", 19);
            scratch.dir.getChildFile ("opus.ogg").replaceWithData (ogg.getData(), ogg.getDataSize());
        }
        const auto before = scratch.names();

        const auto run = runRenderer (scratch.dir, c.args);
        const auto what = c.args.joinIntoString (" ");
        EXPECT_EQ (run.exitCode, c.exitCode) << what << ": " << run.err;
        EXPECT_TRUE (run.err.contains (c.says)) << what << ": " << run.err;
        EXPECT_EQ (run.err.trimEnd().indexOfChar ('\n'), -1) << what << ": more than one line: " << run.err;
        EXPECT_TRUE (run.out.isEmpty()) << what;
        EXPECT_EQ (scratch.names(), before) << what << ": files were left behind";
    }
}

TEST (RenderErrors, NeverOverwritesTheInput)
{
    ScratchFolder scratch;
    const auto input = scratch.dir.getChildFile ("take.wav");
    writeAudio (input, toneBurst (48000.0, 0.2, 0.05, 0.05), 48000.0, 16);
    scratch.dir.getChildFile ("sub").createDirectory();
    input.createSymbolicLink (input.getSiblingFile ("link.wav"), true);
    juce::MemoryBlock original;
    input.loadFileAsData (original);

    // One file under several names: a detour through sub, a link as the output, a link as the
    // input, and the plot instead of the audio. Comparing the paths as text would catch only the
    // first and the last.
    const juce::StringArray outputs[] = { { "take.wav", "-o", "take.wav" },
                                          { "take.wav", "-o", "sub/../take.wav" },
                                          { "take.wav", "-o", "link.wav" },
                                          { "link.wav", "-o", "take.wav" },
                                          { "take.wav", "--plot", "take.wav" } };
    for (const auto& args : outputs)
    {
        const auto run = runRenderer (scratch.dir, args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (run.err.contains ("overwrite the input")) << run.err;
        juce::MemoryBlock now;
        input.loadFileAsData (now);
        EXPECT_EQ (now, original) << args.joinIntoString (" ");
    }
}

// A render that fails while writing leaves neither a half-written file under the output's
// name nor a hidden part file, and an older output of that name survives a failed render.
TEST (RenderErrors, NoHalfWrittenOutputOnFailure)
{
    ScratchFolder scratch;
    // One second of stereo at 32 bits is 48000 * 2 * 4 = 384000 bytes of samples. The limit of 200
    // blocks is 102400 or 204800 bytes, depending on whether the shell counts in 512 or 1024, so
    // the write is cut short either way.
    writeAudio (scratch.dir.getChildFile ("take.wav"), toneBurst (48000.0, 1.0, 0.2, 0.3), 48000.0, 32);

    // The file-size limit cuts the write short (the signal it raises is ignored, so the
    // write itself fails, as on a full disk).
    auto run = runRenderer (scratch.dir, { "take.wav", "-o", "out.wav" }, "ulimit -f 200; trap '' XFSZ;");
    EXPECT_EQ (run.exitCode, 1) << run.err;
    EXPECT_TRUE (run.err.contains ("out.wav")) << run.err;
    EXPECT_EQ (scratch.names(), juce::StringArray ({ "take.wav" }));

    const auto old = scratch.dir.getChildFile ("out.wav");
    old.replaceWithText ("an earlier render");
    scratch.dir.getChildFile ("broken.wav").replaceWithText ("not audio");
    // Here the run fails on its input, before there is any audio to write. The next run fails
    // during the write itself, and the older file must survive both.
    run = runRenderer (scratch.dir, { "broken.wav", "-o", "out.wav" });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (old.loadFileAsString(), "an earlier render");
    run = runRenderer (scratch.dir, { "take.wav", "-o", "out.wav" }, "ulimit -f 200; trap '' XFSZ;");
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (old.loadFileAsString(), "an earlier render");
    EXPECT_EQ (scratch.names(), juce::StringArray ({ "broken.wav", "out.wav", "take.wav" }));
}

TEST (RenderPlot, WritesAPictureAndStaysQuietWhenNotOnATerminal)
{
    ScratchFolder scratch;
    // Longer than the progress bar's threshold: stderr is a file here, so no bar.
    writeAudio (scratch.dir.getChildFile ("long.wav"), toneBurst (48000.0, 8.0, 2.0, 1.0), 48000.0, 32);
    const auto run = runRenderer (scratch.dir, { "long.wav", "--plot", "long.png" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << run.err;
    const auto image = juce::ImageFileFormat::loadFrom (scratch.dir.getChildFile ("long.png"));
    EXPECT_TRUE (image.isValid());
    EXPECT_GE (image.getWidth(), 800);
}

// A stereo file is drawn in two lanes, left above right, so that a silent right channel
// shows as one; a mono file keeps one lane over the whole frame.
TEST (RenderPlot, StereoInTwoLanesMonoInOne)
{
    ScratchFolder scratch;
    auto left = toneBurst (48000.0, 1.0, 0.0, 1.0);
    // Only the right channel is silenced. The left keeps its tone for the whole second, so the
    // plot has a waveform at any x inside the frame.
    left.applyGain (1, 0, left.getNumSamples(), 0.0f);
    writeAudio (scratch.dir.getChildFile ("stereo.wav"), left, 48000.0, 16);
    auto mono = left;
    // Keeps the loud left channel and drops the silent right one, so both plots draw the same
    // samples and their colours can be compared.
    mono.setSize (1, mono.getNumSamples(), true);
    writeAudio (scratch.dir.getChildFile ("mono.wav"), mono, 48000.0, 16);
    for (const char* name : { "stereo", "mono" })
        ASSERT_EQ (runRenderer (scratch.dir, { juce::String (name) + ".wav", "--plot", juce::String (name) + ".png" }).exitCode, 0);
    const auto stereoPlot = juce::ImageFileFormat::loadFrom (scratch.dir.getChildFile ("stereo.png"));
    const auto monoPlot = juce::ImageFileFormat::loadFrom (scratch.dir.getChildFile ("mono.png"));
    ASSERT_TRUE (stereoPlot.isValid() && monoPlot.isValid());

    // The input frame spans y 76 to 266: in stereo the left lane's middle is at 123 and the
    // right one's at 218; in mono the one lane's is at 171.
    const int x = 800;
    // y 70 lies above the input frame, which starts at 76, so no waveform can reach it.
    const auto background = stereoPlot.getPixelAt (x, 70).getARGB();
    // y 110 is 13 pixels above the left lane's middle and 232 is 14 below the right one's. The
    // loud lane reaches that far from its middle and the silent one must not.
    EXPECT_NE (stereoPlot.getPixelAt (x, 110).getARGB(), stereoPlot.getPixelAt (x, 232).getARGB())
        << "the silent right lane looks like the loud left one";
    EXPECT_NE (stereoPlot.getPixelAt (x, 110).getARGB(), background);
    // Both points lie 21 pixels from the single lane's middle at 171, one above and one below, so
    // a waveform centred there covers both.
    EXPECT_EQ (monoPlot.getPixelAt (x, 150).getARGB(), monoPlot.getPixelAt (x, 192).getARGB());
    EXPECT_EQ (monoPlot.getPixelAt (x, 150).getARGB(), stereoPlot.getPixelAt (x, 110).getARGB()) << "the same waveform colour";
}

}   // namespace
}   // namespace vt::test
