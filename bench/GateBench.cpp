// vantrel-gate-bench: ns per stereo sample, multiple of real time on one core, and the
// ratio to juce::dsp::NoiseGate on the same signal.

#include "BenchSignals.h"
#include "FullGateEngine.h"
#include "GateSpecs.h"
#include "ShellProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <map>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vt::bench
{
namespace
{
const double rates[] = { 44100.0, 48000.0, 96000.0 };
const int blocks[] = { 32, 128, 512, 2048 };
const Signal signals[] = { Signal::take, Signal::pink, Signal::silence };

// Feeds consecutive blocks of the looping signal into `buffer`, the copy counted for every
// contender alike.
struct Feed
{
    const juce::AudioBuffer<float>& source;
    int pos = 0;

    void next (juce::AudioBuffer<float>& buffer)
    {
        const int n = buffer.getNumSamples();
        if (pos + n > source.getNumSamples())
            pos = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, source, c, pos, n);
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
    for (const auto& spec : gate::gateSpecs())
        settings.push_back (spec.def);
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

void registerAll()
{
    for (double rate : rates)
        for (int block : blocks)
            for (Signal signal : signals)
            {
                benchmark::RegisterBenchmark (caseName ("engine", rate, block, signal).toRawUTF8(), engineRun, rate, block, signal);
                benchmark::RegisterBenchmark (caseName ("juce_noise_gate", rate, block, signal).toRawUTF8(), referenceRun, rate, block, signal);
                if (signal == Signal::take)
                    benchmark::RegisterBenchmark (caseName ("shell", rate, block, signal).toRawUTF8(), shellRun, rate, block, signal);
            }
}

// Shows every run as usual and keeps ns per sample by name for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nsPerSample;
    std::map<std::string, double> realtime;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
            {
                nsPerSample[run.benchmark_name()] = run.counters.at ("per_sample").value * 1.0e9;
                realtime[run.benchmark_name()] = run.counters.at ("x_realtime").value;
            }
        ConsoleReporter::ReportRuns (runs);
    }
};

void printSummary (const SummaryReporter& r)
{
    std::printf ("\n%-28s %12s %12s %12s %12s %10s\n", "case (rate/block/signal)", "engine ns", "engine xRT",
                 "shell ns", "juce ns", "ratio");
    for (const auto& [name, ns] : r.nsPerSample)
    {
        if (name.rfind ("engine/", 0) != 0)
            continue;
        const auto rest = name.substr (7);
        const auto ref = r.nsPerSample.find ("juce_noise_gate/" + rest);
        const auto shell = r.nsPerSample.find ("shell/" + rest);
        std::printf ("%-28s %12.2f %12.0f %12s %12s %10s\n", rest.c_str(), ns, r.realtime.at (name),
                     shell != r.nsPerSample.end() ? juce::String (shell->second, 2).toRawUTF8() : "-",
                     ref != r.nsPerSample.end() ? juce::String (ref->second, 2).toRawUTF8() : "-",
                     ref != r.nsPerSample.end() ? juce::String (ns / ref->second, 2).toRawUTF8() : "-");
    }
    std::printf ("ns = nanoseconds per stereo sample; xRT = seconds of audio per second on one core; "
                 "ratio = engine / juce::dsp::NoiseGate (below 1 is faster)\n");
}
} // namespace
} // namespace vt::bench

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;   // the shell's parameters and timer expect one
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    vt::bench::registerAll();
    vt::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    vt::bench::printSummary (reporter);
    benchmark::Shutdown();
    return 0;
}
