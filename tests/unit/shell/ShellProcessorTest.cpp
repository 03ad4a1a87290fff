/*
 * Drives the shell as a plug-in host would, through layouts, prepare, blocks, resets and a play
 * head, and checks audio, meters, latency, tail and transport. The fixture tests put a probe
 * engine inside the shell: its log records what the shell handed over, and its fields decide what
 * the engine answers. The later tests run the product's own engine, often as two instances fed the
 * same audio and compared sample by sample. Blocks are processed in place, so a test that needs
 * its input afterwards has to copy it first. Probe values that feed the config must be set before
 * the shell is built, while fields of the probe engine are changed after prepare.
 */
#include "AllocationCounter.h"
#include "LiteEngine.h"
#include "MessagePump.h"
#include "ProbeEngine.h"
#include "ShellProcessor.h"
#include "fx/WideVectors.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vt;
using vt::test::ProbeShell;

namespace
{
// Each test gets a fresh probe and a shell built over it. Member order matters: the shell is
// destroyed first, while the probe its factory refers to still exists.
struct Shell : ::testing::Test
{
    ProbeShell probe;
    std::unique_ptr<ShellProcessor> shell;

    void SetUp() override
    {
        // The factory captures the fixture and asks the probe for its config when the shell is
        // built. A test that changes probe.latency therefore has to build the shell again, as this
        // one has already read the old value.
        shell = std::make_unique<ShellProcessor> ([this] { return probe.config(); });
    }

    // Takes the value in the parameter's own units and converts it to the 0 to 1 range that hosts
    // use. The id must name an existing parameter, since the pointer is used unchecked.
    void setParam (const char* id, float plain)
    {
        auto* p = shell->apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    void prepare (double rate = 48000.0, int block = 512) { shell->prepareToPlay (rate, block); }

    // A constant signal has a peak and an RMS that both equal its absolute value, so the meter
    // tests can expect the fill value itself.
    juce::AudioBuffer<float> block (int n, float value, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, n);
        for (int c = 0; c < channels; ++c) juce::FloatVectorOperations::fill (b.getWritePointer (c), value, n);
        return b;
    }

    // Leaves the shell's output in the buffer it was given, so running the same buffer twice feeds
    // the first output back in.
    void run (juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        shell->processBlock (b, midi);
    }
};

// The pointer itself is volatile, not what it points at, so each store to it has to be carried
// out.
void* volatile published = nullptr;   // what a test must not let the compiler optimise away

// A play head that answers with whatever position the test sets.
struct FixedPlayHead : juce::AudioPlayHead
{
    // Empty until a test assigns it, which a caller sees as a host without a position.
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};
}   // namespace

// The ordinary block comes first so that the meters hold values which an empty block could
// disturb. An RMS over zero samples would also divide by zero.
TEST_F (Shell, ZeroLengthBlockTouchesNothing)
{
    prepare();
    auto b = block (64, 0.5f);
    run (b);
    const float peak = shell->peak.load(), rms = shell->rms.load();
    const int calls = probe.log.processes;

    juce::AudioBuffer<float> empty (2, 0);
    run (empty);
    EXPECT_EQ (probe.log.processes, calls);
    EXPECT_EQ (shell->peak.load(), peak);
    EXPECT_EQ (shell->rms.load(), rms);
}

TEST_F (Shell, MonoInputReachesTheEngineOnBothChannels)
{
    auto layout = shell->getBusesLayout();
    // Only the input becomes mono; the output stays stereo, so the host's buffer still has two
    // channels.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (shell->setBusesLayout (layout));
    prepare();

    juce::AudioBuffer<float> b (2, 256);
    b.clear();
    // Only the left channel gets the sine and the right stays cleared, so the two can be equal at
    // the engine only if the shell copied left to right.
    for (int i = 0; i < 256; ++i) b.setSample (0, i, std::sin ((float) i * 0.1f));
    run (b);
    EXPECT_EQ (probe.log.lastChannels, 2);
    EXPECT_TRUE (probe.log.channelsEqual);
}

TEST_F (Shell, AcceptsStereoMonoAndMonoToStereoOnly)
{
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    struct Case
    {
        juce::AudioChannelSet in, out;
        bool ok;
    };
    // Mono may widen to stereo, but stereo may not fold down to mono. Surround and a disabled
    // input are refused even where input and output agree or the output alone would be fine.
    const Case cases[] = {
        { stereo, stereo, true },
        { mono, mono, true },
        { mono, stereo, true },
        { stereo, mono, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::disabled(), stereo, false },
    };
    for (auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (shell->checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (Shell, NonFiniteSamplesNeverReachTheHost)
{
    setParam ("bypass", 1.0f);   // the start-up blend mixes the dry path in
    prepare();
    probe.engine->writeOutput = true;
    probe.engine->outputValue = std::numeric_limits<float>::quiet_NaN();

    // 480 samples are 10 ms at 48 kHz, half of the 20 ms blend, so both the infinite dry input and
    // the engine's NaN take part in the whole block. Neither source may get through on its own or
    // in the mix.
    auto b = block (480, std::numeric_limits<float>::infinity());
    b.setSample (1, 7, std::numeric_limits<float>::quiet_NaN());
    run (b);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i) ASSERT_EQ (b.getSample (c, i), 0.0f) << c << ":" << i;
    EXPECT_TRUE (std::isfinite (shell->rms.load()));
}

// The blend starts at the dry signal and ends at the engine's output. An input of ones against an
// engine of zeros makes each output sample equal to the dry share itself.
TEST_F (Shell, BypassOnAtPrepareBlendsFromDelayedDryOver20ms)
{
    setParam ("bypass", 1.0f);
    // Blocks of 2048 let the 960-sample blend finish inside a single call, so its end is checked
    // too.
    prepare (48000.0, 2048);
    probe.engine->latency = 0;
    probe.engine->writeOutput = true;   // the engine's own output is silence
    probe.engine->outputValue = 0.0f;

    auto b = block (2048, 1.0f);
    run (b);
    // 960 samples of blend: the dry share falls by 1/960 per sample, then only the engine is heard.
    EXPECT_NEAR (b.getSample (0, 0), 1.0f - 1.0f / 960.0f, 1e-5f);
    // The share steps down before the first sample is mixed, so sample i carries 1 - (i + 1) / 960
    // of the dry signal: 0.5 at 479, 9/960 or about 0.009 at 950, and 0 at 959.
    EXPECT_NEAR (b.getSample (1, 479), 0.5f, 2e-3f);
    EXPECT_GT (b.getSample (0, 950), 0.0f);
    for (int i = 960; i < 2048; ++i) ASSERT_EQ (b.getSample (0, i), 0.0f) << i;
}

// A blend length worked out from such a rate would be zero, negative or NaN, and a step of one
// over that length could spoil the output. Bypass is on so that the blend takes part.
TEST_F (Shell, UnusableSampleRateNeverMakesTheBlendNonFinite)
{
    setParam ("bypass", 1.0f);
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        prepare (rate, 256);
        auto b = block (256, 0.5f);
        run (b);
        for (int i = 0; i < 256; ++i) ASSERT_TRUE (std::isfinite (b.getSample (0, i))) << rate << " @" << i;
    }
}

TEST_F (Shell, DryPathIsDelayedByTheEngineLatency)
{
    // The latency must be in the probe before the shell is rebuilt, because the one from SetUp was
    // configured without it.
    probe.latency = 100;
    shell = std::make_unique<ShellProcessor> ([this] { return probe.config(); });
    setParam ("bypass", 1.0f);
    prepare (48000.0, 512);
    EXPECT_EQ (shell->getLatencySamples(), 100);
    // The engine writes its own output here, so the undelayed pulse in the buffer cannot pass
    // through and hide a wrong delay.
    probe.engine->writeOutput = true;

    juce::AudioBuffer<float> b (2, 512);
    // The pulse fills samples 0 to 9 and must come out at 100 to 109. At sample 100 the dry share
    // is 1 - 101/960, about 0.895, hence the bound of 0.8 below; sample 110 is past the pulse.
    for (int i = 0; i < 512; ++i)
        for (int c = 0; c < 2; ++c) b.setSample (c, i, i < 10 ? 1.0f : 0.0f);   // a pulse at the start
    run (b);
    for (int i = 0; i < 100; ++i) ASSERT_EQ (b.getSample (0, i), 0.0f);
    EXPECT_GT (b.getSample (0, 100), 0.8f);   // the pulse comes out L samples later, faded
    EXPECT_EQ (b.getSample (0, 110), 0.0f);
}

// Blocks shorter than the latency, not dividing it, or dividing it: the dry line hands out the
// same audio in the same order as one long block does.
TEST_F (Shell, DryLineGivesTheSameOutputAtAnyBlockLength)
{
    probe.latency = 100;
    const int total = 2048;
    const auto render = [this] (int blockSize) {
        // A new shell for each block length starts with an empty dry line and a blend at its
        // beginning, so the renders differ in nothing but how the audio is cut.
        shell = std::make_unique<ShellProcessor> ([this] { return probe.config(); });
        setParam ("bypass", 1.0f);
        prepare (48000.0, blockSize);
        probe.engine->writeOutput = true;              // only the dry line reaches the output
        std::vector<float> out (2 * (size_t) total);   // left, then right, in time order
        for (int at = 0; at < total; at += blockSize)
        {
            // The last block is cut to what remains: with blocks of 37, 55 of them cover 2035
            // samples and the last holds 13.
            const int n = juce::jmin (blockSize, total - at);
            juce::AudioBuffer<float> b (2, n);
            // Each channel has its own sine frequency, and the small sawtooth of period 7 sets
            // neighbouring samples apart, so swapped channels or a slip of one sample would show.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    b.setSample (c, i, 0.5f * (float) std::sin (0.01 * (at + i) * (c + 1)) + 0.01f * (float) ((at + i) % 7));
            run (b);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i) out[(size_t) (c * total + at + i)] = b.getSample (c, i);
        }
        return out;
    };
    // Blocks of 512 are longer than the latency of 100. The comparison is exact, because cutting
    // the audio differently must not change even the rounding.
    const auto reference = render (512);
    for (const int blockSize : { 32, 37, 100, 256 })
    {
        const auto out = render (blockSize);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], reference[i]) << "block " << blockSize << ", channel " << i / total << ", sample " << i % total;
    }
}

TEST_F (Shell, TransportDefaultsAndHostValues)
{
    // No play head is set yet, so the first block shows what the engine gets from a host that
    // tells nothing: 120 bpm, stopped, no position.
    prepare();
    auto b = block (32, 0.0f);
    run (b);
    EXPECT_EQ (probe.log.lastInfo.bpm, 120.0);
    EXPECT_FALSE (probe.log.lastInfo.playing);
    EXPECT_FALSE (probe.log.lastInfo.hasPosition);
    EXPECT_EQ (shell->bpm.load(), 120.0f);

    struct Case
    {
        double tempo;
        int num, den;
        double expectBpm;
        int expectNum, expectDen;
    };
    // The metre is taken or dropped as a pair: 3/6 becomes 4/4, not 3/4. In the last case the
    // denominator 4 is usable, so the numerator 65 alone has to cause the fallback.
    const Case cases[] = {
        { 98.0, 7, 8, 98.0, 7, 8 },   // a real tempo and a 7/8 metre are taken
        { 1.0, 3, 6, 120.0, 4, 4 },   // tempo 1 and 3/6 are not
        { std::numeric_limits<double>::infinity(), 65, 4, 120.0, 4, 4 },
    };
    FixedPlayHead head;
    shell->setPlayHead (&head);
    for (auto& c : cases)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (c.tempo);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.num, c.den });
        info.setIsPlaying (true);
        info.setPpqPosition (16.5);
        head.position = info;
        run (b);
        // These checks must not end the test early, or the play head would stay set after its
        // lifetime.
        EXPECT_EQ (probe.log.lastInfo.bpm, c.expectBpm);
        // Tells a host tempo from the fallback by its value, so no case may use a real tempo of
        // 120.
        EXPECT_EQ (probe.log.lastInfo.hasBpm, c.expectBpm != 120.0);
        EXPECT_EQ (probe.log.lastInfo.timeSigNumerator, c.expectNum);
        EXPECT_EQ (probe.log.lastInfo.timeSigDenominator, c.expectDen);
        // The transport state and position are expected even in the cases whose tempo and metre
        // are refused: one bad field does not discard the others.
        EXPECT_TRUE (shell->playing.load());
        EXPECT_TRUE (shell->hasPosition.load());
        EXPECT_EQ (shell->ppq.load(), 16.5);
    }
    // The head lives on this function's stack while the shell lives on in the fixture, so the
    // shell must let go of it first.
    shell->setPlayHead (nullptr);
}

// The reader takes the peak by exchanging it for zero. The 0.8 therefore survives the quieter
// block, and only after it is taken can 0.25 become the peak; the RMS follows each block.
TEST_F (Shell, PeakHoldsTheLargestUntilTakenRmsIsTheLastBlock)
{
    prepare();
    auto loud = block (256, 0.8f);
    run (loud);
    auto quiet = block (256, 0.25f);
    run (quiet);
    EXPECT_FLOAT_EQ (shell->peak.exchange (0.0f), 0.8f);
    EXPECT_FLOAT_EQ (shell->rms.load(), 0.25f);
    run (quiet);
    EXPECT_FLOAT_EQ (shell->peak.load(), 0.25f);
}

TEST_F (Shell, TimerReportsLatencyChangesOnlyAfterPrepare)
{
    // The pump has to last long enough for a timer tick, or a count of zero would prove nothing
    // about the unprepared shell.
    vt::test::pumpMessages (120);
    EXPECT_EQ (probe.log.idles, 0);

    prepare();
    EXPECT_EQ (shell->getLatencySamples(), 0);
    // The engine changes its latency after prepare without telling anyone, so the new value can
    // reach the host only through the timer, which needs messages to be pumped.
    probe.engine->latency = 77;
    vt::test::pumpMessages (150);
    // Only a lower bound is checked, as the number of ticks depends on how the machine schedules
    // them.
    EXPECT_GT (probe.log.idles, 0);
    EXPECT_EQ (shell->getLatencySamples(), 77);
}

TEST_F (Shell, AnswersTheHost)
{
    EXPECT_EQ (shell->getName(), "Vantrel Gate Lite");
    EXPECT_EQ (shell->getNumPrograms(), 1);
    EXPECT_EQ (shell->getCurrentProgram(), 0);
    EXPECT_EQ (shell->getProgramName (0), "Default");
    // Renaming the single program is accepted and ignored.
    shell->changeProgramName (0, "Other");
    EXPECT_EQ (shell->getProgramName (0), "Default");
    EXPECT_FALSE (shell->acceptsMidi());
    EXPECT_FALSE (shell->producesMidi());
    EXPECT_FALSE (shell->isMidiEffect());
    EXPECT_TRUE (shell->hasEditor());
    EXPECT_EQ (shell->getTailLengthSeconds(), 0.0);
    ASSERT_NE (shell->getBypassParameter(), nullptr);
    // The host must get the very parameter object the state tree holds, so that its bypass switch
    // and the plug-in's own are one value.
    EXPECT_EQ (shell->getBypassParameter(), shell->apvts.getParameter ("bypass"));
    // The index is the place in the settings handed to the engine, threshold, range, release,
    // bypass; an unknown id gives -1.
    EXPECT_EQ (shell->indexOf ("release"), 2);
    EXPECT_EQ (shell->indexOf ("attack"), -1);
    EXPECT_EQ (shell->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (shell->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (shell->getBusCount (true), 1);
}

TEST_F (Shell, HandsSettingsInSpecOrderAndNeverCallsMidi)
{
    setParam ("threshold", -40.0f);
    setParam ("range", 60.0f);
    setParam ("release", 500.0f);
    prepare();
    auto b = block (64, 0.1f);
    run (b);
    ASSERT_EQ (probe.log.lastSettings.size(), 4u);
    EXPECT_FLOAT_EQ (probe.log.lastSettings[0], -40.0f);
    EXPECT_FLOAT_EQ (probe.log.lastSettings[1], 60.0f);
    // The release is compared loosely because it went to the 0 to 1 range and back, which costs
    // some float precision.
    EXPECT_NEAR (probe.log.lastSettings[2], 500.0f, 1e-2f);
    EXPECT_EQ (probe.log.lastSettings[3], 0.0f);
    EXPECT_EQ (probe.log.midis, 0);
    EXPECT_EQ (probe.log.sideLeft, nullptr);
}

TEST_F (Shell, HostResetClearsTheDryLineOnTheNextBlock)
{
    probe.latency = 100;
    shell = std::make_unique<ShellProcessor> ([this] { return probe.config(); });
    setParam ("bypass", 1.0f);   // the dry line is what the host hears
    prepare (48000.0, 512);
    // Ones fill the 100-sample dry line. The blend lasts 960 samples at this rate, so after these
    // 512 the line can still be heard in the next block, and leftovers would show in its first 100
    // samples.
    auto loud = block (512, 1.0f);
    run (loud);

    shell->reset();   // from the host's thread: only a request
    EXPECT_EQ (probe.log.resets, 0);
    auto silent = block (512, 0.0f);
    run (silent);
    EXPECT_EQ (probe.log.resets, 1) << "the engine is reset once, on the audio thread";
    for (int i = 0; i < 512; ++i) ASSERT_EQ (silent.getSample (0, i), 0.0f) << i;

    // The request must be used up by the block that served it; otherwise every later block would
    // reset the engine again.
    run (silent);
    EXPECT_EQ (probe.log.resets, 1);
}

TEST_F (Shell, TailCoversTheLatencyAndKeepsALongerEngineTail)
{
    probe.latency = 96;
    shell = std::make_unique<ShellProcessor> ([this] { return probe.config(); });
    EXPECT_EQ (shell->getTailLengthSeconds(), 0.0) << "no rate yet";
    struct Case
    {
        double rate, engineTail, expected;
    };
    // The tail is the larger of the latency in seconds and the engine's own tail: 96 / 48000 =
    // 0.002, 96 / 96000 = 0.001, and an engine tail of 0.5 outweighs 0.002.
    const Case cases[] = { { 48000.0, 0.0, 0.002 }, { 96000.0, 0.0, 0.001 }, { 48000.0, 0.5, 0.5 } };
    for (auto& c : cases)
    {
        // In JUCE, prepareToPlay alone does not set the rate the base class reports, so the test
        // sets it first as a host wrapper does.
        shell->setRateAndBufferSizeDetails (c.rate, 512);
        prepare (c.rate, 512);
        probe.engine->tail = c.engineTail;
        EXPECT_DOUBLE_EQ (shell->getTailLengthSeconds(), c.expected) << c.rate << " " << c.engineTail;
    }
}

TEST_F (Shell, ABlockLongerThanAnnouncedReachesTheEngineInAnnouncedSlices)
{
    prepare (48000.0, 256);
    FixedPlayHead head;
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm (120.0);
    position.setIsPlaying (true);
    position.setPpqPosition (16.5);
    head.position = position;
    shell->setPlayHead (&head);

    // 600 samples against an announced 256 make slices of 256, 256 and 88. The last starts at
    // sample 512, and at 120 bpm, two quarter notes a second, its position is 16.5 + 512 / 48000 *
    // 2, about 16.521.
    auto b = block (600, 0.25f);
    run (b);
    shell->setPlayHead (nullptr);
    EXPECT_EQ (probe.log.processes, 3);
    EXPECT_EQ (probe.log.longestBlock, 256);
    EXPECT_EQ (probe.log.lastSamples, 88);
    EXPECT_DOUBLE_EQ (probe.log.lastInfo.ppq, 16.5 + 512.0 / 48000.0 * 2.0) << "each slice starts where it lies";
    EXPECT_DOUBLE_EQ (shell->ppq.load(), 16.5) << "the host's own position is shown";
    EXPECT_FLOAT_EQ (shell->rms.load(), 0.25f) << "the meters cover the whole block";
}

TEST (ShellConstruction, EmptyEngineFactoryThrows)
{
    // Calling an empty std::function throws this exception, so a missing factory shows up at
    // construction and not at the first block.
    EXPECT_THROW (ShellProcessor ([] {
                      auto c = makeShellConfig();
                      c.makeEngine = nullptr;
                      return c;
                  }),
                  std::bad_function_call);
}

TEST (ShellRealtime, ProcessBlockDoesNotAllocate)
{
    ShellProcessor shell;   // the product's own engine
    shell.prepareToPlay (48000.0, 512);
    // Holds four announced blocks, the longest block the test can send.
    juce::AudioBuffer<float> b (2, 4 * 512);
    juce::MidiBuffer midi;
    juce::Random random (7);
    size_t allocations = 0;
    for (int round = 0; round < 200; ++round)
    {
        // Ten loud rounds, peaks up to 0.5, alternate with ten at a thousandth of that, so the
        // engine is measured at both levels and across the changes between them.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i) b.setSample (c, i, (random.nextFloat() - 0.5f) * (round % 20 < 10 ? 1.0f : 0.001f));
        // One block in four is longer than announced, as hosts sometimes send.
        const int n = 1 + random.nextInt (round % 4 == 3 ? b.getNumSamples() : 512);
        juce::AudioBuffer<float> part (b.getArrayOfWritePointers(), 2, n);
        // Asked for outside the counted scope, but carried out by the next processBlock, so the
        // work of a reset is counted as well.
        if (round == 100) shell.reset();
        // Opened last, so that filling the buffer and building the view on it stay out of the
        // count. The expectation waits until after the loop for the same reason.
        vt::test::AllocationScope scope;
        shell.processBlock (part, midi);
        allocations += scope.count();
    }
    EXPECT_EQ (allocations, 0u);
}

TEST (ShellRealtime, TheAllocationCounterSeesMallocAndItsKin)
{
    // JUCE's buffers call the C allocator directly. Each block is published, so the compiler
    // cannot drop an allocation nobody reads.
    if (! vt::test::AllocationScope::seesCAllocator()) GTEST_SKIP() << "a sanitizer's allocator is not replaced";
    // Shared by the steps, whose order matters: realloc needs a block to grow, and free needs one
    // to release.
    juce::HeapBlock<float> block;
    struct Step
    {
        const char* what;
        std::function<void()> call;
    };
    const Step steps[] = {
        { "malloc", [&] { block.malloc (100); } },
        { "realloc", [&] { block.realloc (5000); } },
        { "calloc", [&] { block.calloc (64); } },   // frees the old block first
        { "free", [&] { block.free(); } },
    };
    for (auto& step : steps)
    {
        vt::test::AllocationScope scope;
        step.call();
        published = block.get();
        // At least one, not exactly one: releasing counts too, as the free step requires, so a
        // calloc that first frees the old block may count more.
        EXPECT_GE (scope.count(), 1u) << step.what;
    }
}

TEST (ShellBlocks, AnOversizedBlockSoundsAsTheAnnouncedBlocksItHolds)
{
    // Two instances of the product, one fed blocks of 1000 against an announced 200, the
    // other the same audio in the blocks of 200 a host keeping its word would send.
    ShellProcessor whole, sliced;
    whole.prepareToPlay (48000.0, 200);
    sliced.prepareToPlay (48000.0, 200);
    juce::MidiBuffer midi;
    juce::Random random (11);
    constexpr int blocks = 20, length = 1000;
    juce::AudioBuffer<float> a (2, length), b (2, length);
    for (int k = 0; k < blocks; ++k)
    {
        // Bursts above and below the threshold, so the gate opens, holds and closes.
        const float level = k % 3 == 0 ? 0.001f : 0.4f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i) a.setSample (c, i, level * (random.nextFloat() - 0.5f));
        // Copied before processing, because processBlock overwrites its input with the output.
        b.makeCopyOf (a, true);
        whole.processBlock (a, midi);
        for (int at = 0; at < length; at += 200)
        {
            // A view on 200 samples of b from position at, not a copy, so the sliced output
            // gathers in b for the comparison.
            juce::AudioBuffer<float> part (b.getArrayOfWritePointers(), 2, at, 200);
            sliced.processBlock (part, midi);
        }
        // Equality is exact: an oversized block must leave the engine in the same state after each
        // slice as separate calls do, and any drift would carry into the following blocks.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "block " << k << " channel " << c << " @" << i;
    }
}

TEST (ShellHostReset, ASilentBlockAfterResetIsSilentFromItsFirstSample)
{
    ShellProcessor shell;   // the product's own engine: 96 samples of look-ahead at 48 kHz
    shell.setRateAndBufferSizeDetails (48000.0, 512);
    shell.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    // 20 blocks of 512 samples, about 213 ms, give the gate time to open. The phase runs on across
    // blocks, so the sine has no jumps at their edges.
    for (int k = 0; k < 20; ++k)
    {
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c) b.setSample (c, i, 0.5f * std::sin (0.05f * (float) (k * 512 + i)));
        shell.processBlock (b, midi);
    }
    // Without sound at this point, the silence checked after the reset would prove nothing.
    ASSERT_GT (b.getMagnitude (0, 512), 0.4f) << "the gate is open";
    EXPECT_GE (shell.getTailLengthSeconds(), 96.0 / 48000.0) << "the look-ahead still holds audio";

    shell.reset();
    b.clear();
    shell.processBlock (b, midi);
    // The first 96 samples are where old look-ahead audio would come out, so they are checked
    // apart from the whole block.
    EXPECT_EQ (b.getMagnitude (0, 96), 0.0f);
    EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);
}

namespace
{
// The product's engine as the shell sees it, but never offering its own meter: the shell
// then cleans and meters every block itself, the reference for the engine's meter.
struct Unmetered : LiteEngine
{
    using LiteEngine::LiteEngine;
    bool lastBlockMeter (BlockMeter&) const noexcept override { return false; }
};

// Wraps the product's engine in one that offers no meter. With a zero base and setting k routed to
// place k, the wrapped engine should get the same settings as the plain one; any difference here
// would make the two shells diverge for reasons other than metering.
ShellConfig fullPathConfig()
{
    auto config = makeShellConfig();
    LiteMapping same;
    same.base.assign (config.params.size(), 0.0f);
    for (int k = 0; k < (int) config.params.size(); ++k) same.addRoute (k, k);
    config.makeEngine = [same] { return std::make_unique<Unmetered> (same, makeShellConfig().makeEngine()); };
    return config;
}

// Comparing bits is stricter than comparing floats: 0.0f and -0.0f are equal as values but differ
// here. memcpy reads the representation without breaking the aliasing rules.
uint32_t bits (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

void setPlain (ShellProcessor& shell, const char* id, float plain)
{
    auto* p = shell.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}
}   // namespace

TEST (ShellEngineMeter, TakingTheEnginesMeterChangesNoSampleAndNoMeter)
{
    // Two instances of the product, one taking the engine's meter, one cleaning and metering
    // every block itself, fed the same blocks of 1 to 256 samples (some longer than announced):
    // silence, sound, tiny values and their transitions, with setting moves, bypass and
    // resets; in stereo, and in mono, where only silent blocks come metered; on both vector
    // paths, whose meters each side makes in its own code.
    struct WideAgainAfter
    {
        // The switch outlives the test, so a destructor turns it back on even when a failed ASSERT
        // returns early.
        ~WideAgainAfter() { vt::fx::allowWideVectors (true); }
    } wideAgain;
    for (const bool wide : { true, false })
        for (const auto& layout : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
        {
            // Set before the shells are built, so both run their whole life on the same vector
            // path.
            vt::fx::allowWideVectors (wide);
            SCOPED_TRACE (wide ? "wide vectors" : "base vectors");
            const int channels = layout.size();
            ShellProcessor quick, full (fullPathConfig);
            for (auto* shell : { &quick, &full })
            {
                auto buses = shell->getBusesLayout();
                buses.inputBuses.getReference (0) = buses.outputBuses.getReference (0) = layout;
                ASSERT_TRUE (shell->setBusesLayout (buses));
                shell->setRateAndBufferSizeDetails (48000.0, 256);
                shell->prepareToPlay (48000.0, 256);
            }
            juce::MidiBuffer midi;
            juce::Random random (23);
            juce::AudioBuffer<float> a (channels, 400), b (channels, 400);
            int metered = 0, silent = 0;
            for (int k = 0; k < 1500; ++k)
            {
                // Every fiftieth block has 257 to 399 samples, more than the announced 256 but
                // within the 400 the buffers hold; the others have 1 to 256.
                const int n = k % 50 == 49 ? 257 + random.nextInt (143) : 1 + random.nextInt (256);
                // The phase changes every 40 blocks, so a full cycle takes 200 blocks and the 1500
                // hold seven and a half.
                const int phase = (k / 40) % 5;   // silence, sound, silence, tiny values, sound in one channel
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        const float noise = random.nextFloat() - 0.5f;
                        // Tiny values stay below 5.0e-31: not zero, but their squares are too
                        // small for a float. In the last phase only the first channel sounds,
                        // which in mono is the whole signal.
                        const float x = phase == 1             ? 0.6f * noise
                                        : phase == 3           ? 1.0e-30f * noise
                                        : phase == 4 && c == 0 ? 0.05f * noise
                                                               : 0.0f;
                        a.setSample (c, i, x);
                    }
                // Drawn once per block and outside the loop, so both shells get the same values
                // and the random sequence does not depend on whether they are used.
                const float threshold = -60.0f + (float) random.nextInt (60), release = 5.0f + (float) random.nextInt (500);
                for (auto* shell : { &quick, &full })
                {
                    // The four intervals are different primes, so after block 0 the changes rarely
                    // meet and fall at varying points of the signal. Bypass alternates: off at 0,
                    // on at 173, off at 346.
                    if (k % 97 == 0) setPlain (*shell, "threshold", threshold);
                    if (k % 131 == 0) setPlain (*shell, "release", release);
                    if (k % 173 == 0) setPlain (*shell, "bypass", (k / 173) % 2 == 1 ? 1.0f : 0.0f);
                    if (k % 211 == 0) shell->reset();
                }
                b.makeCopyOf (a, true);
                juce::AudioBuffer<float> partA (a.getArrayOfWritePointers(), channels, n), partB (b.getArrayOfWritePointers(), channels, n);
                quick.processBlock (partA, midi);
                full.processBlock (partB, midi);

                BlockMeter meter;
                if (quick.engine->lastBlockMeter (meter))
                {
                    ++metered;
                    silent += meter.peak == 0.0f ? 1 : 0;
                }
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (bits (partA.getSample (c, i)), bits (partB.getSample (c, i)))
                            << channels << " channels, block " << k << " channel " << c << " @" << i;
                // Taking the peak after every block compares each block by itself; left alone, one
                // loud block would hide later differences.
                const float quickPeak = quick.peak.exchange (0.0f), fullPeak = full.peak.exchange (0.0f);
                ASSERT_EQ (bits (quickPeak), bits (fullPeak)) << channels << " channels, block " << k;
                ASSERT_EQ (bits (quick.rms.load()), bits (full.rms.load())) << channels << " channels, block " << k;

                // Both sides' meters against the output itself, summed plainly.
                double sum = 0.0;
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i) sum += (double) partB.getSample (c, i) * (double) partB.getSample (c, i);
                const float rms = (float) std::sqrt (sum / (channels * n));
                ASSERT_EQ (fullPeak, partB.getMagnitude (0, n)) << channels << " channels, block " << k;
                // The tolerance scales with the RMS, so it is zero for a silent block, where the
                // meter has to read exactly zero.
                ASSERT_NEAR (full.rms.load(), rms, 1.0e-6f * rms) << channels << " channels, block " << k;
            }
            // These counts guard the test itself: if the engine stopped offering its meter, both
            // shells would take the same path and the comparisons above would pass without testing
            // anything.
            EXPECT_GT (silent, 300) << channels << " channels: silent blocks came metered";
            if (channels == 2) { EXPECT_GT (metered - silent, 300) << "blocks of sound came metered"; }
            else { EXPECT_EQ (metered, silent) << "a mono block of sound is left to the shell"; }
        }
}
