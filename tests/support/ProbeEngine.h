/*
 * Lets a test watch and steer the engine inside a shell. Each ProbeEngine writes what it was
 * called with into a Log it only refers to, and answers latency, tail, saved data and output from
 * public fields the test sets. ProbeShell owns the log and supplies a configuration whose factory
 * builds probes, so counts add up over successive engines and can be read after one is gone. The
 * ProbeShell must outlive any engine made from it.
 */
#pragma once

#include "ShellConfig.h"

#include <atomic>

namespace vt::test
{

// An engine that records how the shell drives it and does what a test tells it to.
class ProbeEngine : public Engine
{
public:
    struct Log
    {
        // Atomic, so a test may read these counts while another thread makes the calls; the
        // members below are plain and need those calls to have finished.
        std::atomic<int> prepares { 0 }, processes { 0 }, idles { 0 }, midis { 0 }, resets { 0 };
        int lastChannels = 0, lastSamples = 0, longestBlock = 0;
        bool channelsEqual = false;
        HostInfo lastInfo;
        std::vector<float> lastSettings;
        const float* sideLeft = nullptr;
        juce::String loaded;
    };

    explicit ProbeEngine (Log& l) : log (l) {}

    int latency = 0;
    double tail = 0.0;
    float outputValue = 0.0f;   // written into every sample when writeOutput is set
    bool writeOutput = false;
    juce::String saved;

    void prepare (double, int, int) override { ++log.prepares; }
    void process (juce::AudioBuffer<float>& buffer, const float* settings, const HostInfo& info) override
    {
        ++log.processes;
        log.lastChannels = buffer.getNumChannels();
        log.lastSamples = buffer.getNumSamples();
        log.longestBlock = std::max (log.longestBlock, buffer.getNumSamples());
        log.lastInfo = info;
        // Copies exactly four values, so settings must point to at least four.
        log.lastSettings.assign (settings, settings + 4);
        // False unless there are two channels: && stops before channel 1 is read.
        log.channelsEqual
            = buffer.getNumChannels() == 2
              && std::equal (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples(), buffer.getReadPointer (1));
        if (writeOutput)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), outputValue, buffer.getNumSamples());
    }
    void clearAudio() override { ++log.resets; }
    double tailSeconds (const float*) override { return tail; }
    int latencySamples() override { return latency; }
    int measureLatency (const float*) override { return latency; }
    void idle (const float*) override { ++log.idles; }
    void report (juce::DynamicObject& out) override { out.setProperty ("probe", 1); }
    // Only the left address is kept, for comparison; nothing here reads through it.
    void setSideChain (const float* left, const float*) override { log.sideLeft = left; }
    void handleMessage (const juce::var&) override {}
    juce::String saveData() override { return saved; }
    void loadData (const juce::String& data) override { log.loaded = data; }
    void processMidi (juce::MidiBuffer&, int, const float*, const HostInfo&) override { ++log.midis; }

private:
    Log& log;
};

// The product's configuration with its engine replaced by a probe the test can reach.
struct ProbeShell
{
    ProbeEngine::Log log;
    // The engine made last, not owned: null until the factory runs, dangling once its owner
    // deletes it.
    ProbeEngine* engine = nullptr;
    int latency = 0;   // the latency each engine made from here starts with

    ShellConfig config()
    {
        auto c = makeShellConfig();
        // Captures this, so the ProbeShell must not move while the configuration is in use.
        c.makeEngine = [this] {
            auto e = std::make_unique<ProbeEngine> (log);
            e->latency = latency;
            engine = e.get();
            return std::unique_ptr<Engine> (std::move (e));
        };
        return c;
    }
};

}   // namespace vt::test
