// vantrel-gate-bench: ns per stereo sample, multiple of real time on one core, for the
// engine alone, the plug-in's processBlock, the built bundle through a VST3 host and
// juce::dsp::NoiseGate on the same signals, and the ratios between them.
//   vantrel-gate-bench [--bundle=<the .vst3 bundle>] [--lv2-bundle=<the .lv2 bundle>] [--blocks=N] [--host-flushes-denormals]
//                      [benchmark flags]
// (the LV2 bundle through JUCE's LV2 hosting, to set the two wrappers' costs side by side;
// run it with HOME pointing elsewhere, or an installed copy in ~/.lv2 is the one loaded)

#include "BenchSignals.h"
#include "FullGateEngine.h"
#include "GateSpecs.h"
#include "HostedBundle.h"
#include "ShellProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vt::bench
{
namespace
{
const double rates[] = { 44100.0, 48000.0, 96000.0 };
const int blocks[] = { 32, 128, 512, 2048 };
const Signal signals[] = { Signal::take, Signal::pink, Signal::silence };
const double hostedRate = 48000.0;   // the bundle runs at one rate: the host adds per block, not per rate

juce::String bundlePath = VT_BENCH_BUNDLE;
// --blocks=N: every case runs exactly N blocks, so each plays the same stretch of its signal
// (for counting instructions under callgrind); 0 lets the library choose.
int fixedBlocks = 0;
// --host-flushes-denormals: the thread starts with denormals flushed, as some hosts run theirs.
bool hostFlushesDenormals = false;
juce::String lv2BundlePath = VT_BENCH_LV2_BUNDLE;

// Feeds consecutive blocks of the looping signal into `buffer`, the copy counted for every
// contender alike.
struct Feed
{
    const juce::AudioBuffer<float>& source;
    int pos = 0;

    void next (juce::AudioBuffer<float>& buffer)
    {
        const int n = buffer.getNumSamples();
        if (pos + n > source.getNumSamples()) pos = 0;
        for (int c = 0; c < 2; ++c) buffer.copyFrom (c, 0, source, c, pos, n);
        pos += n;
    }
};

void setCounters (benchmark::State& state, int block, double rate)
{
    const double samples = (double) state.iterations() * block;
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

void engineRun (benchmark::State& state, double rate, int block, Signal signal)
{
    auto engine = gate::makeFullGateEngine();
    std::vector<float> settings;
    for (const auto& spec : gate::gateSpecs()) settings.push_back (spec.def);
    engine->prepare (rate, block, 2);
    engine->measureLatency (settings.data());
    juce::AudioBuffer<float> buffer (2, block);
    Feed feed { signalFor (signal, rate) };
    const vt::HostInfo info;

    for (auto _ : state)
    {
        feed.next (buffer);
        engine->setSideChain (nullptr, nullptr);
        engine->process (buffer, settings.data(), info);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setCounters (state, block, rate);
}

void shellRun (benchmark::State& state, double rate, int block, Signal signal)
{
    std::unique_ptr<juce::AudioProcessor> shell (createPluginFilter());
    shell->setRateAndBufferSizeDetails (rate, block);
    shell->prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    Feed feed { signalFor (signal, rate) };

    for (auto _ : state)
    {
        feed.next (buffer);
        shell->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setCounters (state, block, rate);
}

// A built bundle, loaded and driven through JUCE's VST3 or LV2 hosting as a host would.
void runHosted (benchmark::State& state, const juce::String& path, double rate, int block, Signal signal)
{
    char error[512] = {};
    auto* hosted = vtHostedOpen (path.toRawUTF8(), rate, block, error, (int) sizeof (error));
    if (hosted == nullptr)
    {
        state.SkipWithError (error);
        return;
    }
    juce::AudioBuffer<float> buffer (vtHostedChannels (hosted), 2, block);   // the host's own block
    Feed feed { signalFor (signal, rate) };

    for (auto _ : state)
    {
        feed.next (buffer);
        vtHostedProcess (hosted);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setCounters (state, block, rate);
    vtHostedClose (hosted);
}

void hostedRun (benchmark::State& state, double rate, int block, Signal signal) { runHosted (state, bundlePath, rate, block, signal); }

void hostedLv2Run (benchmark::State& state, double rate, int block, Signal signal)
{
    runHosted (state, lv2BundlePath, rate, block, signal);
}

// JUCE's gate with the plug-in's default threshold, a steep ratio and the same timing.
void referenceRun (benchmark::State& state, double rate, int block, Signal signal)
{
    juce::dsp::NoiseGate<float> gate;
    gate.setThreshold (-26.0f);
    gate.setRatio (10.0f);
    gate.setAttack (0.1f);
    gate.setRelease (180.0f);
    gate.prepare ({ rate, (juce::uint32) block, 2 });
    juce::AudioBuffer<float> buffer (2, block);
    Feed feed { signalFor (signal, rate) };

    for (auto _ : state)
    {
        feed.next (buffer);
        juce::dsp::AudioBlock<float> audio (buffer);
        gate.process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setCounters (state, block, rate);
}

juce::String caseName (const char* who, double rate, int block, Signal signal)
{
    return juce::String (who) + "/" + juce::String ((int) rate) + "/" + juce::String (block) + "/" + nameOf (signal);
}

void applyFixedBlocks (benchmark::internal::Benchmark* run)
{
    if (fixedBlocks > 0) run->Iterations (fixedBlocks);
}

void registerAll()
{
    for (double rate : rates)
        for (int block : blocks)
            for (Signal signal : signals)
            {
                applyFixedBlocks (
                    benchmark::RegisterBenchmark (caseName ("engine", rate, block, signal).toRawUTF8(), engineRun, rate, block, signal));
                applyFixedBlocks (
                    benchmark::RegisterBenchmark (caseName ("shell", rate, block, signal).toRawUTF8(), shellRun, rate, block, signal));
                if (juce::exactlyEqual (rate, hostedRate))
                {
                    applyFixedBlocks (benchmark::RegisterBenchmark (caseName ("hosted", rate, block, signal).toRawUTF8(), hostedRun, rate,
                                                                    block, signal));
                    applyFixedBlocks (benchmark::RegisterBenchmark (caseName ("hosted_lv2", rate, block, signal).toRawUTF8(), hostedLv2Run,
                                                                    rate, block, signal));
                }
                applyFixedBlocks (benchmark::RegisterBenchmark (caseName ("juce_noise_gate", rate, block, signal).toRawUTF8(), referenceRun,
                                                                rate, block, signal));
            }
}

// Google Benchmark 1.8 replaced a run's error_occurred with skipped (Debian 12 has 1.7,
// Debian 13 has 1.9); the first overload is taken where error_occurred exists.
template <typename R>
auto runFailed (const R& run, int) -> decltype (bool (run.error_occurred))
{
    return run.error_occurred;
}
template <typename R>
auto runFailed (const R& run, long) -> decltype (bool (run.skipped))
{
    return bool (run.skipped);
}

// Shows every run as usual and keeps ns per sample by case for the summary: the median when
// the runs are repeated, else the one run.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nsPerSample;
    std::map<std::string, double> realtime;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            if (runFailed (run, 0)) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto name = run.run_name.str();
            if (median || (run.run_type == Run::RT_Iteration && medians.count (name) == 0))
            {
                nsPerSample[name] = run.counters.at ("per_sample").value * 1.0e9;
                realtime[name] = run.counters.at ("x_realtime").value;
                if (median) medians.insert (name);
            }
        }
        ConsoleReporter::ReportRuns (runs);
    }

private:
    std::set<std::string> medians;
};

void printSummary (const SummaryReporter& r)
{
    std::printf ("\n%-22s %9s %7s %9s %9s %9s %9s %9s %9s %9s %9s %9s\n", "rate/block/signal", "engine", "eng xRT", "shell", "hosted",
                 "lv2", "juce", "shell/eng", "host/eng", "host/shl", "lv2/vst3", "eng/juce");
    for (const auto& [name, ns] : r.nsPerSample)
    {
        if (name.rfind ("engine/", 0) != 0) continue;
        const auto rest = name.substr (7);
        auto of = [&] (const char* who) {
            const auto it = r.nsPerSample.find (who + rest);
            return it != r.nsPerSample.end() ? it->second : -1.0;
        };
        auto text = [] (double v) { return v > 0.0 ? juce::String (v, 2) : juce::String ("-"); };
        auto ratio = [] (double a, double b) { return a > 0.0 && b > 0.0 ? juce::String (a / b, 2) : juce::String ("-"); };
        const double shell = of ("shell/"), hosted = of ("hosted/"), lv2 = of ("hosted_lv2/"), ref = of ("juce_noise_gate/");
        std::printf ("%-22s %9.2f %7.0f %9s %9s %9s %9s %9s %9s %9s %9s %9s\n", rest.c_str(), ns, r.realtime.at (name),
                     text (shell).toRawUTF8(), text (hosted).toRawUTF8(), text (lv2).toRawUTF8(), text (ref).toRawUTF8(),
                     ratio (shell, ns).toRawUTF8(), ratio (hosted, ns).toRawUTF8(), ratio (hosted, shell).toRawUTF8(),
                     ratio (lv2, hosted).toRawUTF8(), ratio (ns, ref).toRawUTF8());
    }
    std::printf (
        "ns per stereo sample (medians when repeated); eng xRT = seconds of audio per second on one core;\n"
        "shell = the plug-in's processBlock, hosted = the built bundle through JUCE's VST3 hosting,\n"
        "lv2 = the built LV2 bundle through JUCE's LV2 hosting,\n"
        "juce = juce::dsp::NoiseGate; a ratio below 1 is faster\n");
}
}   // namespace
}   // namespace vt::bench

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;   // the shell's parameters and timer expect one

    // --bundle= is ours; the rest goes to the benchmark library.
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], "--bundle=", 9) == 0) vt::bench::bundlePath = juce::String::fromUTF8 (argv[i] + 9);
        else if (std::strncmp (argv[i], "--lv2-bundle=", 13) == 0) vt::bench::lv2BundlePath = juce::String::fromUTF8 (argv[i] + 13);
        else if (std::strncmp (argv[i], "--blocks=", 9) == 0) vt::bench::fixedBlocks = juce::jmax (0, std::atoi (argv[i] + 9));
        else if (std::strcmp (argv[i], "--host-flushes-denormals") == 0) vt::bench::hostFlushesDenormals = true;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    // Accepts the bundle or any folder inside it.
    auto bundle = juce::File (vt::bench::bundlePath);
    while (! bundle.hasFileExtension ("vst3") && bundle.getParentDirectory() != bundle) bundle = bundle.getParentDirectory();
    vt::bench::bundlePath = bundle.getFullPathName();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv)) return 1;
    vt::bench::registerAll();
    vt::bench::SummaryReporter reporter;
    // Every case runs on this thread: with the flag, as a host's audio thread that flushes
    // denormals itself (the shell then leaves the control register alone).
    if (vt::bench::hostFlushesDenormals) juce::FloatVectorOperations::disableDenormalisedNumberSupport();
    benchmark::RunSpecifiedBenchmarks (&reporter);
    vt::bench::printSummary (reporter);
    benchmark::Shutdown();
    return 0;
}
