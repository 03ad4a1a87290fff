// The exact bytes the gate gives, pinned as digests: the engine over rates, block sizes,
// signals, settings and automation, and the plug-in's processBlock around it. Speed work must
// leave every one of them as it is. After a change that is meant to alter the sound, run
//   VT_PRINT_DIGESTS=1 vt_unit_tests --gtest_filter='GateOutputDigest*'
// and paste the printed table over `expected` below.
#include "GateRig.h"
#include "NoisyDrumTake.h"
#include "ShellProcessor.h"
#include "TakeRandom.h"
#include "fx/WideVectors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

// JUCE's plug-in factory, declared here because no included header need do so. It hands over a raw
// pointer that the caller must own.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace gate::test
{
namespace
{
// Gives 52920, 57600 and 115200 samples at the three rates used below. Every digest depends on
// this length, so changing it means pinning the whole table again.
constexpr double seconds = 1.2;

// FNV-1a over the bytes of the floats, so a sign of zero or one bit of rounding shows.
struct Digest
{
    std::uint64_t h = 14695981039346656037ull;

    // Carries on from the current hash, so the order of calls counts. Even a run of zeros moves
    // the hash at each byte, which is why silence has a different digest at each rate: the number
    // of samples differs.
    void add (const float* x, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // Bytes are taken in memory order, so the pinned values hold for machines of one byte
            // order. They are unsigned, so a high bit is not sign-extended into the 64-bit hash.
            unsigned char bytes[sizeof (float)];
            std::memcpy (bytes, x + i, sizeof (float));
            for (auto b : bytes) h = (h ^ b) * 1099511628211ull;
        }
    }
};

enum class Sound
{
    take,
    noise,
    silence
};

// The take from its first hit, white noise at -20 dBFS, or digital silence.
juce::AudioBuffer<float> makeSound (Sound s, double rate)
{
    // The buffer's memory is not zeroed when it is made. The clear below is the whole of the
    // silence case, and it also fills the tail when the take is shorter than n.
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> out (2, n);
    out.clear();
    if (s == Sound::take)
    {
        const auto take = NoisyDrumTake::make (rate);
        for (int c = 0; c < 2; ++c) out.copyFrom (c, 0, take, c, 0, std::min (n, take.getNumSamples()));
    }
    else if (s == Sound::noise)
    {
        // The fixed seed makes the same noise on every run. Left and right draw in turn from one
        // generator, so swapping the two loops would change the samples and with them every noise
        // digest.
        TakeRandom random (11);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c) out.setSample (c, i, (float) (0.1 * random.next()));
    }
    return out;
}

// Each sound made once per rate for the whole test.
const juce::AudioBuffer<float>& soundOf (Sound s, double rate)
{
    // References into a std::map stay valid when more entries are added. engineDigest relies on
    // this: it holds the noise as its key while it asks for another sound.
    static std::map<std::pair<int, double>, juce::AudioBuffer<float>> made;
    const std::pair<int, double> key { (int) s, rate };
    auto it = made.find (key);
    if (it == made.end()) it = made.emplace (key, makeSound (s, rate)).first;
    return it->second;
}

// What moves between blocks: block index and count in, settings changed in place.
using Automation = std::function<void (int blockIndex, int blocks, std::vector<float>& settings)>;

// Runs `in` block by block through `process` (block index, block count, the block, where it
// starts) and digests what comes out.
std::uint64_t digestBlocks (const juce::AudioBuffer<float>& in, int block,
                            const std::function<void (int, int, juce::AudioBuffer<float>&, int)>& process)
{
    const int total = in.getNumSamples();
    // Rounds up so that the rest is played as a shorter last block: 52920 samples in blocks of 100
    // make 530 blocks, the last one of 20 samples.
    const int blocks = (total + block - 1) / block;
    juce::AudioBuffer<float> buffer (2, block);
    Digest d;
    for (int b = 0; b < blocks; ++b)
    {
        const int at = b * block, n = std::min (block, total - at);
        // Shrinks for the last block without reallocating. The old content may be lost, as the
        // copy below refills all n samples.
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c) buffer.copyFrom (c, 0, in, c, at, n);
        process (b, blocks, buffer, at);
        // Left and right alternate block by block, so the same audio cut into other block sizes
        // gives another digest. Only results of one block size can be compared, except for
        // all-zero output, where the order of the bytes makes no difference.
        d.add (buffer.getReadPointer (0), n);
        d.add (buffer.getReadPointer (1), n);
    }
    return d.h;
}

// Digests one run of a newly built engine, so no filter, envelope or delay state leaks from one
// case to the next. `fixed` replaces single defaults before the first block; `automate` may then
// change the settings ahead of each block, and what it writes stays until it is written again.
std::uint64_t engineDigest (double rate, int block, Sound sound, const std::vector<std::pair<Setting, float>>& fixed,
                            const Automation& automate = {}, bool sideChain = false)
{
    GateRig rig (rate, block);
    for (auto [which, value] : fixed) rig[which] = value;
    // The result is not needed here. The call has to follow the fixed settings, since a case may
    // change the look-ahead, and come before the first block.
    rig.latency();
    const auto& key = soundOf (Sound::noise, rate);
    return digestBlocks (soundOf (sound, rate), block, [&] (int b, int blocks, juce::AudioBuffer<float>& buffer, int at) {
        if (automate) automate (b, blocks, rig.s);
        // Set anew for each block because the pointers move along with `at`. The key has the same
        // rate and length as the sound, so a whole block can be read from there.
        if (sideChain) rig.engine.setSideChain (key.getReadPointer (0, at), key.getReadPointer (1, at));
        rig.engine.process (buffer, rig.s.data(), {});
    });
}

// The plug-in as built: the shell's processBlock with its dry line, bypass blend and meters.
// With `meters`, what is digested is the peak and RMS the shell leaves after each block.
std::uint64_t shellDigest (double rate, int block, Sound sound, bool toggleBypass, bool meters = false)
{
    std::unique_ptr<juce::AudioProcessor> shell (createPluginFilter());
    // prepareToPlay does not store the rate and block size in JUCE's base class; this call does,
    // as a host would before preparing.
    shell->setRateAndBufferSizeDetails (rate, block);
    shell->prepareToPlay (rate, block);
    juce::AudioProcessorParameter* bypass = shell->getBypassParameter();
    juce::MidiBuffer midi;
    return digestBlocks (soundOf (sound, rate), block, [&] (int b, int blocks, juce::AudioBuffer<float>& buffer, int) {
        if (toggleBypass && bypass != nullptr) bypass->setValue ((b * 3 / blocks) == 1 ? 1.0f : 0.0f);   // on through the middle third
        shell->processBlock (buffer, midi);
        if (meters)
        {
            // Reading the peak also resets it to zero, so each block reports its own; the RMS is
            // only read. The cast throws if the plug-in is not a ShellProcessor.
            auto& own = dynamic_cast<vt::ShellProcessor&> (*shell);
            const float levels[2] = { own.peak.exchange (0.0f), own.rms.load() };
            // Overwrites the audio with the levels, the peak on the left and the RMS on the right,
            // so that digestBlocks hashes them in its place. A meters run therefore says nothing
            // about the sound.
            for (int c = 0; c < 2; ++c) juce::FloatVectorOperations::fill (buffer.getWritePointer (c), levels[c], buffer.getNumSamples());
        }
    });
}

// These words are part of the digest names, so renaming one orphans its pinned entries.
const char* nameOf (Sound s) { return s == Sound::take ? "take" : s == Sound::noise ? "noise" : "silence"; }

// Builds every pinned case, 92 in all: 45 for the engine, 12 for settings, 6 for automation and 29
// through the shell. The names are the keys of `expected`, so a new rate, block size or variant
// needs a new row there.
std::map<std::string, std::uint64_t> measured()
{
    std::map<std::string, std::uint64_t> digests;
    const Sound sounds[] = { Sound::take, Sound::noise, Sound::silence };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 32, 100, 128, 512, 2048 })
            for (Sound s : sounds)
                digests["engine/" + std::to_string ((int) rate) + "/" + std::to_string (block) + "/" + nameOf (s)]
                    = engineDigest (rate, block, s, {});

    struct Variant
    {
        const char* name;
        std::vector<std::pair<Setting, float>> fixed;
        bool side;
    };
    // Settings that a variant does not name stay at their defaults. Only the ducker gets a
    // side-chain, the cached noise, to go with its EXT setting.
    const Variant variants[] = {
        { "expander", { { mode, 1.0f }, { ratio, 4.0f }, { knee, 12.0f }, { threshold, -40.0f } }, false },
        { "duck", { { mode, 2.0f }, { ext, 1.0f }, { threshold, -30.0f } }, true },
        { "filters_listen", { { keyhp, 300.0f }, { keylp, 3000.0f }, { listen, 1.0f } }, false },
        { "filters", { { keyhp, 150.0f }, { keylp, 6000.0f }, { link, 30.0f } }, false },
        { "no_look_hold", { { look, 0.0f }, { hold, 1.0f }, { hyst, 0.0f }, { attack, 5.0f } }, false },
        { "mix_out_unlinked", { { mix, 60.0f }, { out, -6.0f }, { link, 0.0f }, { release, 20.0f } }, false },
    };
    for (const auto& v : variants)
        for (int block : { 32, 512 })
            digests["settings/" + std::string (v.name) + "/" + std::to_string (block)]
                = engineDigest (48000.0, block, Sound::take, v.fixed, {}, v.side);

    // Settings moving while it plays: RANGE, THRESHOLD and the key filters sweep, MIX and
    // OUTPUT glide, the look-ahead changes twice and BYPASS flips.
    const Automation sweep = [] (int b, int blocks, std::vector<float>& s) {
        // Runs from 0 to just below 1, one step per block, so the curve depends on the block size.
        // The coarsest case, 44100 Hz in blocks of 2048, has 26 blocks: at block 13, t is 0.5,
        // RANGE 40 dB and THRESHOLD -30 dB.
        const float t = (float) b / (float) blocks;
        s[range] = 10.0f + 60.0f * t;
        s[threshold] = -50.0f + 40.0f * t;
        // Drops back to 20 Hz on every seventh block, so the filter has to take jumps as well as a
        // slow sweep.
        s[keyhp] = b % 7 == 0 ? 20.0f : 20.0f + 500.0f * t;
        s[mix] = t < 0.5f ? 100.0f : 70.0f;
        s[out] = t < 0.3f ? 0.0f : 3.0f;
        s[look] = t < 0.25f ? 2.0f : t < 0.6f ? 6.0f : 0.5f;
        // Narrow, but still hit by the coarsest case: blocks 11 and 12 of 26 fall inside it.
        s[bypass] = (t > 0.4f && t < 0.5f) ? 1.0f : 0.0f;
        // The last fifth plays through the expander, so a change of mode in mid-run is pinned too.
        s[mode] = t < 0.8f ? 0.0f : 1.0f;
    };
    for (double rate : { 44100.0, 96000.0 })
        for (int block : { 32, 128, 2048 })
            digests["automation/" + std::to_string ((int) rate) + "/" + std::to_string (block)]
                = engineDigest (rate, block, Sound::take, {}, sweep);

    // At default settings the shell must add nothing: each of these rows has the same pinned value
    // as the engine row of the same rate, block size and sound. If only the shell rows change,
    // look at the code around the engine.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 32, 128, 512 })
            for (Sound s : sounds)
                digests["shell/" + std::to_string ((int) rate) + "/" + std::to_string (block) + "/" + nameOf (s)]
                    = shellDigest (rate, block, s, false);
    for (int block : { 32, 512 }) digests["shell_bypass/48000/" + std::to_string (block)] = shellDigest (48000.0, block, Sound::take, true);
    return digests;
}

// Rows are in the text order of the map that prints them, so 100 and 2048 come before 32. At each
// rate, silence has one value for all block sizes.
const std::map<std::string, std::uint64_t> expected = {
    { "automation/44100/128", 0xad077b5e4441ab10ull },
    { "automation/44100/2048", 0xf6af31d43079cb23ull },
    { "automation/44100/32", 0x9d23dfd0f8c3deaaull },
    { "automation/96000/128", 0x3845e41ed9af6b33ull },
    { "automation/96000/2048", 0x7c1c4e50f46d4995ull },
    { "automation/96000/32", 0x4291f9c2cecf6a0dull },
    { "engine/44100/100/noise", 0xd7038234ed318ca5ull },
    { "engine/44100/100/silence", 0x7f5ac821f3467625ull },
    { "engine/44100/100/take", 0x37ab86d8c5eade93ull },
    { "engine/44100/128/noise", 0x67d62a8ad8bea1e9ull },
    { "engine/44100/128/silence", 0x7f5ac821f3467625ull },
    { "engine/44100/128/take", 0x5b2493d1b2959eefull },
    { "engine/44100/2048/noise", 0x9916570d657b4859ull },
    { "engine/44100/2048/silence", 0x7f5ac821f3467625ull },
    { "engine/44100/2048/take", 0xbdae02641d375c1full },
    { "engine/44100/32/noise", 0x7baee925573221edull },
    { "engine/44100/32/silence", 0x7f5ac821f3467625ull },
    { "engine/44100/32/take", 0x488fa8298f38de2bull },
    { "engine/44100/512/noise", 0x93aa905ba0895e91ull },
    { "engine/44100/512/silence", 0x7f5ac821f3467625ull },
    { "engine/44100/512/take", 0x8709d06987921ea7ull },
    { "engine/48000/100/noise", 0xcad08e748a9da872ull },
    { "engine/48000/100/silence", 0xe9994f514a3ac325ull },
    { "engine/48000/100/take", 0x55c8072145600a98ull },
    { "engine/48000/128/noise", 0x12d03b0f0a21b092ull },
    { "engine/48000/128/silence", 0xe9994f514a3ac325ull },
    { "engine/48000/128/take", 0xde7510b692e1de2cull },
    { "engine/48000/2048/noise", 0x2fcd031cfd051e82ull },
    { "engine/48000/2048/silence", 0xe9994f514a3ac325ull },
    { "engine/48000/2048/take", 0x4acf126c8bf96c94ull },
    { "engine/48000/32/noise", 0x2689923b2da28d8aull },
    { "engine/48000/32/silence", 0xe9994f514a3ac325ull },
    { "engine/48000/32/take", 0x19a47549fd3225b4ull },
    { "engine/48000/512/noise", 0xfc25bde6fad66e9eull },
    { "engine/48000/512/silence", 0xe9994f514a3ac325ull },
    { "engine/48000/512/take", 0xc1fad7d16dc4636cull },
    { "engine/96000/100/noise", 0x7ec3cffcb84691c0ull },
    { "engine/96000/100/silence", 0x4bd87a07a4536325ull },
    { "engine/96000/100/take", 0x0cecd124902396f7ull },
    { "engine/96000/128/noise", 0x42dddeb2fde24f78ull },
    { "engine/96000/128/silence", 0x4bd87a07a4536325ull },
    { "engine/96000/128/take", 0x9d482c5e09eae20full },
    { "engine/96000/2048/noise", 0xd468466d21c6f7b4ull },
    { "engine/96000/2048/silence", 0x4bd87a07a4536325ull },
    { "engine/96000/2048/take", 0x9d8b2d7785138227ull },
    { "engine/96000/32/noise", 0x4f4e4e25b0a528bcull },
    { "engine/96000/32/silence", 0x4bd87a07a4536325ull },
    { "engine/96000/32/take", 0x811b19db6c050603ull },
    { "engine/96000/512/noise", 0x5fadddedd8069694ull },
    { "engine/96000/512/silence", 0x4bd87a07a4536325ull },
    { "engine/96000/512/take", 0xfa0e063b04cd3f0bull },
    { "settings/duck/32", 0x18874e84b75dafd3ull },
    { "settings/duck/512", 0x974e8aa3fb083ec3ull },
    { "settings/expander/32", 0x46cf902c911bd6c1ull },
    { "settings/expander/512", 0x3d2337050b6d8d4dull },
    { "settings/filters/32", 0x68de824a960d09ebull },
    { "settings/filters/512", 0xd9c191624a0dec93ull },
    { "settings/filters_listen/32", 0xd53a96db2a5084ecull },
    { "settings/filters_listen/512", 0x8945f791a5efe468ull },
    { "settings/mix_out_unlinked/32", 0x755bb160d58f491dull },
    { "settings/mix_out_unlinked/512", 0x171b2f1b5783b835ull },
    { "settings/no_look_hold/32", 0xdadaf012175f8302ull },
    { "settings/no_look_hold/512", 0xa96994e617e267deull },
    { "shell/44100/128/noise", 0x67d62a8ad8bea1e9ull },
    { "shell/44100/128/silence", 0x7f5ac821f3467625ull },
    { "shell/44100/128/take", 0x5b2493d1b2959eefull },
    { "shell/44100/32/noise", 0x7baee925573221edull },
    { "shell/44100/32/silence", 0x7f5ac821f3467625ull },
    { "shell/44100/32/take", 0x488fa8298f38de2bull },
    { "shell/44100/512/noise", 0x93aa905ba0895e91ull },
    { "shell/44100/512/silence", 0x7f5ac821f3467625ull },
    { "shell/44100/512/take", 0x8709d06987921ea7ull },
    { "shell/48000/128/noise", 0x12d03b0f0a21b092ull },
    { "shell/48000/128/silence", 0xe9994f514a3ac325ull },
    { "shell/48000/128/take", 0xde7510b692e1de2cull },
    { "shell/48000/32/noise", 0x2689923b2da28d8aull },
    { "shell/48000/32/silence", 0xe9994f514a3ac325ull },
    { "shell/48000/32/take", 0x19a47549fd3225b4ull },
    { "shell/48000/512/noise", 0xfc25bde6fad66e9eull },
    { "shell/48000/512/silence", 0xe9994f514a3ac325ull },
    { "shell/48000/512/take", 0xc1fad7d16dc4636cull },
    { "shell/96000/128/noise", 0x42dddeb2fde24f78ull },
    { "shell/96000/128/silence", 0x4bd87a07a4536325ull },
    { "shell/96000/128/take", 0x9d482c5e09eae20full },
    { "shell/96000/32/noise", 0x4f4e4e25b0a528bcull },
    { "shell/96000/32/silence", 0x4bd87a07a4536325ull },
    { "shell/96000/32/take", 0x811b19db6c050603ull },
    { "shell/96000/512/noise", 0x5fadddedd8069694ull },
    { "shell/96000/512/silence", 0x4bd87a07a4536325ull },
    { "shell/96000/512/take", 0xfa0e063b04cd3f0bull },
    { "shell_bypass/48000/32", 0x19a47549fd3225b4ull },
    { "shell_bypass/48000/512", 0xc1fad7d16dc4636cull },
};

TEST (GateOutputDigest, EveryCaseGivesTheBytesItGaveBefore)
{
    const auto now = measured();
    // Printing does not replace the checks below: a run after an intended change prints the full
    // table and still fails until it is pasted in. The digits are padded to 16, so leading zeros
    // are kept.
    if (std::getenv ("VT_PRINT_DIGESTS") != nullptr)
        for (const auto& [name, h] : now) std::printf ("    { \"%s\", 0x%016llxull },\n", name.c_str(), (unsigned long long) h);

    for (const auto& [name, h] : now)
    {
        const auto it = expected.find (name);
        // Stops here because the next line reads through the iterator. A wrong digest only fails
        // its own row, so one run lists every case that changed.
        ASSERT_NE (it, expected.end()) << name << " has no pinned digest";
        EXPECT_EQ (it->second, h) << name;
    }
    // Every measured name was found above, so a difference here means that the table still holds
    // rows no case produces any more.
    EXPECT_EQ (expected.size(), now.size());
}

TEST (GateOutputDigest, WideAndBaselinePathsGiveTheSameBytes)
{
    if (! vt::fx::wideVectors()) GTEST_SKIP() << "this processor runs the baseline path only";
    // The meter levels never reach the audio, so they need digests of their own to show a
    // difference between the two paths. They are compared only with each other and have no row in
    // `expected`.
    auto withMeters = [] {
        auto all = measured();
        for (int block : { 32, 100, 512 })
            for (Sound s : { Sound::take, Sound::noise })
                all["meters/" + std::to_string (block) + "/" + nameOf (s)] = shellDigest (48000.0, block, s, false, true);
        return all;
    };
    // The switch is global, so the order matters: the baseline runs first, and wide vectors are
    // allowed again for the tests that follow. Each measurement builds its engines after the
    // switch, while the cached sounds give both paths the same input.
    vt::fx::allowWideVectors (false);
    const auto baseline = withMeters();
    vt::fx::allowWideVectors (true);
    const auto wide = withMeters();
    for (const auto& [name, h] : baseline) EXPECT_EQ (h, wide.at (name)) << name;
}

}   // namespace
}   // namespace gate::test
