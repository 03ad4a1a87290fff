// vt-lv2-host: renders audio through an installed LV2 plug-in, or times it.
//
//   vt-lv2-host URI --in IN.wav --out OUT.wav [--block N] [--set NAME=VALUE]... [--at FRAME:NAME=VALUE]...
//               [--align] [--load-state FILE] [--preset URI] [--save-state FILE]
//   vt-lv2-host URI (--in IN.wav | --silence SECONDS) --time PASSES [--block N] [--set NAME=VALUE]...
//   vt-lv2-host URI --describe
//
// NAME is a control port's symbol or the last part of a patch parameter's URI. --align drops
// the latency's first frames and renders as many more from silence, so the output lines up
// with the input. --preset restores one of the plug-in's presets (after --load-state). --time
// runs the input once to warm up, then PASSES times, and prints the cost of the run() calls in
// ns per frame (stereo frames; the copies around run() included).
#include "Lv2Plugin.h"
#include "WavFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace vt::lv2host;

namespace
{
struct Change
{
    size_t frame;
    std::string name;
    float value;
    size_t order = 0;   // as given: changes at one frame apply in this order
};

struct Options
{
    std::string uri, in, out, loadState, saveState, preset;
    double silenceSeconds = 0.0;
    int block = 512, passes = 0;
    bool align = false, describe = false;
    std::vector<Change> changes;
};

Change parseChange (const std::string& text, size_t frame)
{
    const auto eq = text.find ('=');
    if (eq == std::string::npos || eq == 0) throw std::invalid_argument ("expected NAME=VALUE, got " + text);
    char* end = nullptr;
    const float value = std::strtof (text.c_str() + eq + 1, &end);
    if (end == text.c_str() + eq + 1 || *end != 0) throw std::invalid_argument ("not a number in " + text);
    return { frame, text.substr (0, eq), value };
}

Options parse (int argc, char** argv)
{
    if (argc < 2) throw std::invalid_argument ("usage: vt-lv2-host URI (--in IN.wav | --silence S) [--out OUT.wav | --time PASSES] ...");
    Options o;
    o.uri = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument (arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--in") o.in = value();
        else if (arg == "--out") o.out = value();
        else if (arg == "--silence") o.silenceSeconds = std::stod (value());
        else if (arg == "--block") o.block = std::stoi (value());
        else if (arg == "--time") o.passes = std::stoi (value());
        else if (arg == "--set") o.changes.push_back (parseChange (value(), 0));
        else if (arg == "--at")
        {
            const auto text = value();
            const auto colon = text.find (':');
            if (colon == std::string::npos) throw std::invalid_argument ("expected FRAME:NAME=VALUE, got " + text);
            o.changes.push_back (parseChange (text.substr (colon + 1), (size_t) std::stoull (text.substr (0, colon))));
        }
        else if (arg == "--align") o.align = true;
        else if (arg == "--describe") o.describe = true;
        else if (arg == "--load-state") o.loadState = value();
        else if (arg == "--save-state") o.saveState = value();
        else if (arg == "--preset") o.preset = value();
        else throw std::invalid_argument ("unknown option " + arg);
    }
    if (o.block < 1 || o.block > 65536) throw std::invalid_argument ("--block must be 1 to 65536");
    if (o.describe) return o;
    if (o.in.empty() == (o.silenceSeconds <= 0.0)) throw std::invalid_argument ("give --in or --silence");
    if (o.out.empty() && o.passes <= 0 && o.saveState.empty()) throw std::invalid_argument ("give --out, --time or --save-state");
    for (size_t i = 0; i < o.changes.size(); ++i) o.changes[i].order = i;
    std::sort (o.changes.begin(), o.changes.end(),
               [] (const Change& a, const Change& b) { return a.frame != b.frame ? a.frame < b.frame : a.order < b.order; });
    return o;
}

Audio inputFor (const Options& o)
{
    if (! o.in.empty()) return readWav (o.in);
    Audio silence;
    silence.channels.assign (2, std::vector<float> ((size_t) (o.silenceSeconds * silence.sampleRate)));
    return silence;
}

// Runs `input` through the plug-in block by block; changes are applied before the block that
// starts at or after their frame.
Audio render (Lv2Plugin& plugin, const Audio& input, const Options& o)
{
    const size_t frames = input.frames(), block = (size_t) o.block;
    std::vector<float> silence (block, 0.0f);
    Audio out;
    out.sampleRate = input.sampleRate;
    out.channels.assign ((size_t) std::max (plugin.outputs(), 1), {});
    std::vector<std::vector<float>> outBlock (2, std::vector<float> (block));
    size_t next = 0, total = frames, latency = 0;
    for (size_t at = 0; at < total; at += block)
    {
        for (; next < o.changes.size() && o.changes[next].frame <= at; ++next)
            if (! plugin.set (o.changes[next].name, o.changes[next].value))
                throw std::invalid_argument ("the plug-in has no control or parameter " + o.changes[next].name);
        const auto n = (uint32_t) std::min (block, total - at);
        const float* in[2];
        for (size_t c = 0; c < 2; ++c)
        {
            const auto& channel = input.channels[std::min (c, input.channels.size() - 1)];
            in[c] = at < frames ? channel.data() + at : silence.data();
        }
        std::vector<float> tail[2];
        if (at < frames && at + n > frames)   // the last input block runs into the flush
            for (size_t c = 0; c < 2; ++c)
            {
                tail[c].assign (in[c], in[c] + (frames - at));
                tail[c].resize (n, 0.0f);
                in[c] = tail[c].data();
            }
        float* outs[2] = { outBlock[0].data(), outBlock[1].data() };
        plugin.run (in, outs, n);
        if (at == 0 && o.align)
        {
            latency = (size_t) std::max (plugin.latency(), 0);
            total = frames + latency;
        }
        for (size_t c = 0; c < out.channels.size(); ++c)
            out.channels[c].insert (out.channels[c].end(), outBlock[c].begin(), outBlock[c].begin() + n);
    }
    for (auto& c : out.channels) c.erase (c.begin(), c.begin() + (ptrdiff_t) latency);
    return out;
}

double nsPerFrame (Lv2Plugin& plugin, const Audio& input, const Options& o)
{
    const size_t frames = input.frames(), block = (size_t) o.block;
    std::vector<std::vector<float>> inBlock (2, std::vector<float> (block)), outBlock (2, std::vector<float> (block));
    const float* in[2] = { inBlock[0].data(), inBlock[1].data() };
    float* out[2] = { outBlock[0].data(), outBlock[1].data() };
    auto pass = [&] {
        for (size_t at = 0; at + block <= frames; at += block)
        {
            for (size_t c = 0; c < 2; ++c)
                std::copy_n (input.channels[std::min (c, input.channels.size() - 1)].data() + at, block, inBlock[c].data());
            plugin.run (in, out, (uint32_t) block);
        }
    };
    pass();   // warm: caches, the plug-in's first-block work, the settings settled
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < o.passes; ++p) pass();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / ((double) o.passes * (double) (frames / block * block));
}
}   // namespace

int main (int argc, char** argv)
{
    try
    {
        auto o = parse (argc, argv);
        if (o.describe)
        {
            std::fputs (Lv2Plugin (o.uri, 48000.0, o.block).describe().c_str(), stdout);
            return 0;
        }
        const auto input = inputFor (o);
        Lv2Plugin plugin (o.uri, input.sampleRate, o.block);
        if (! o.loadState.empty()) plugin.loadState (o.loadState);
        if (! o.preset.empty()) plugin.loadPreset (o.preset);
        plugin.activate();
        if (o.passes > 0)
        {
            for (const auto& c : o.changes)
                if (! plugin.set (c.name, c.value)) throw std::invalid_argument ("the plug-in has no control or parameter " + c.name);
            std::printf ("ns_per_frame %.3f\n", nsPerFrame (plugin, input, o));
            return 0;
        }
        const auto output = render (plugin, input, o);
        std::fprintf (stderr, "latency %d\n", plugin.latency());
        if (! o.out.empty()) writeWav (o.out, output);
        if (! o.saveState.empty()) plugin.saveState (o.saveState);
        return 0;
    }
    catch (const std::invalid_argument& e)
    {
        std::fprintf (stderr, "vt-lv2-host: %s\n", e.what());
        return 2;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "vt-lv2-host: %s\n", e.what());
        return 1;
    }
}
