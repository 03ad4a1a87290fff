// A silent key lets the engine skip its key and detector passes (Engine::quietLevel). That is
// only allowed because it changes nothing: here two engines, one with the shortcut and one
// without, take the same blocks through silence, sound, silence again and every setting
// moved in between, and must give the same output and report bytes at every block size.
#include "GateRig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace gate::test;
using gate::Setting;

namespace
{

// A setting moved away from its default for one stretch of the run, then moved back.
struct Move
{
    Setting which;
    float value;
};

// Every setting at least once; some twice where the second value takes another path (no
// range, no hold, no look-ahead, the ducker).
const Move moves[] = {
    { Setting::threshold, -70.0f }, { Setting::range, 80.0f }, { Setting::range, 0.0f },   { Setting::attack, 20.0f },
    { Setting::hold, 1.0f },        { Setting::hold, 400.0f }, { Setting::release, 5.0f }, { Setting::hyst, 0.0f },
    { Setting::mix, 50.0f },        { Setting::out, 6.0f },    { Setting::ratio, 6.0f },   { Setting::knee, 0.0f },
    { Setting::look, 10.0f },       { Setting::look, 0.0f },   { Setting::keyhp, 500.0f }, { Setting::keylp, 1000.0f },
    { Setting::link, 0.0f },        { Setting::mode, 1.0f },   { Setting::mode, 2.0f },    { Setting::ext, 1.0f },
    { Setting::listen, 1.0f },      { Setting::bypass, 1.0f },
};

// One stretch of input: what the main input and the side-chain carry.
enum class Part
{
    silence,     // digital silence
    underflow,   // values the input cleaning turns into zeros
    quiet,       // a level below every threshold, but not zero
    sound        // noise and a tone, well above the default threshold
};

struct Stretch
{
    Part main, side;
    int samples;
    int move;   // index into moves to apply at the start, or one of the actions below
};

constexpr int noMove = -1, restore = -2, hostReset = -3;

std::vector<Stretch> schedule()
{
    std::vector<Stretch> plan;
    plan.push_back ({ Part::silence, Part::silence, 12000, noMove });   // a long silence from the start
    for (int k = 0; k < (int) std::size (moves); ++k)
    {
        plan.push_back ({ Part::silence, Part::silence, 1500, k });   // moved during silence
        plan.push_back ({ Part::sound, Part::silence, 800, noMove });
        plan.push_back ({ Part::silence, Part::sound, 1000, noMove });      // a side-chain key over silence
        plan.push_back ({ Part::silence, Part::silence, 2000, restore });   // moved back during silence
        plan.push_back ({ Part::underflow, Part::silence, 400, noMove });
        plan.push_back ({ Part::sound, Part::sound, 600, noMove });
        plan.push_back ({ Part::sound, Part::silence, 300, noMove });
        plan.push_back ({ Part::silence, Part::silence, 100, hostReset });   // a reset just after sound
        plan.push_back ({ Part::quiet, Part::underflow, 600, noMove });
    }
    plan.push_back ({ Part::silence, Part::silence, 16000, noMove });   // and a long one at the end
    return plan;
}

float sampleOf (Part p, juce::Random& random, int i, int channel)
{
    switch (p)
    {
        case Part::silence: return 0.0f;
        case Part::underflow: return (i & 1) != 0 ? 3e-21f : -0.0f;
        case Part::quiet: return 0.0003f;
        case Part::sound: return 0.2f * (random.nextFloat() - 0.5f) + 0.3f * (float) std::sin (0.05 * (channel + 1) * i);
    }
    return 0.0f;
}

std::uint64_t bitsOf (double x)
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

// The two engines' reports, every key but the time-measured load, bit for bit.
void expectSameReports (gate::Engine& a, gate::Engine& b, const std::string& where)
{
    juce::DynamicObject ra, rb;
    a.report (ra);
    b.report (rb);
    ASSERT_EQ (ra.getProperties().size(), rb.getProperties().size()) << where;
    for (const auto& p : ra.getProperties())
    {
        if (p.name.toString() == "load") continue;
        ASSERT_EQ (bitsOf ((double) p.value), bitsOf ((double) rb.getProperty (p.name))) << where << ", report key " << p.name.toString();
    }
}

// The whole schedule through both engines in blocks of `block` at `rate`.
void compareAt (double rate, int block)
{
    gate::Engine shortcut, full;
    full.allowQuietKey (false);
    std::vector<float> s;
    for (const auto& spec : gate::gateSpecs()) s.push_back (spec.def);
    const auto defaults = s;

    const auto plan = schedule();
    int total = 0;
    for (const auto& stretch : plan) total += stretch.samples;
    std::vector<float> inL ((size_t) total), inR ((size_t) total), side ((size_t) total);
    std::vector<int> moveAt ((size_t) total, noMove);
    juce::Random random (23);
    int at = 0;
    for (const auto& stretch : plan)
    {
        moveAt[(size_t) at] = stretch.move;
        for (int i = 0; i < stretch.samples; ++i, ++at)
        {
            inL[(size_t) at] = sampleOf (stretch.main, random, at, 0);
            inR[(size_t) at] = sampleOf (stretch.main, random, at, 1);
            side[(size_t) at] = sampleOf (stretch.side, random, at, 0);
        }
    }

    for (auto* e : { &shortcut, &full })
    {
        e->prepare (rate, block, 2);
        e->measureLatency (s.data());
    }
    juce::AudioBuffer<float> a (2, block), b (2, block);
    int blocks = 0;
    for (int start = 0; start < total; start += block, ++blocks)
    {
        const int n = std::min (block, total - start);
        for (int i = start; i < start + n; ++i)
        {
            const int move = moveAt[(size_t) i];
            if (move == restore) s = defaults;
            else if (move == hostReset)
            {
                shortcut.clearAudio();
                full.clearAudio();
            }
            else if (move >= 0) s[(size_t) moves[move].which] = moves[move].value;
        }
        for (auto* buffer : { &a, &b })
        {
            buffer->setSize (2, n, false, false, true);
            std::copy (inL.begin() + start, inL.begin() + start + n, buffer->getWritePointer (0));
            std::copy (inR.begin() + start, inR.begin() + start + n, buffer->getWritePointer (1));
        }
        shortcut.setSideChain (side.data() + start, nullptr);
        full.setSideChain (side.data() + start, nullptr);
        shortcut.process (a, s.data(), {});
        full.process (b, s.data(), {});

        const std::string where
            = "rate " + std::to_string ((int) rate) + ", block " + std::to_string (block) + ", sample " + std::to_string (start);
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) n), 0)
                << where << ", channel " << c;
        if (blocks % 7 == 0) expectSameReports (shortcut, full, where);
        if (::testing::Test::HasFatalFailure()) return;
    }
    expectSameReports (shortcut, full, "the end");
}

TEST (GateQuietKey, SkippingTheDetectorsOnASilentKeyChangesNoByteAtAnyBlockSize)
{
    for (int block = 1; block <= 256; ++block)
    {
        compareAt (48000.0, block);
        if (HasFatalFailure()) return;
    }
}

TEST (GateQuietKey, AndNoneAtOtherRates)
{
    for (double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
        for (int block : { 1, 31, 128, 255 })
        {
            compareAt (rate, block);
            if (HasFatalFailure()) return;
        }
}

}   // namespace
