#include "EngineHosts.h"
#include "FullGateEngine.h"
#include "RenderErrors.h"
#include "ShellProcessor.h"

#include <mutex>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vt::render
{
namespace
{
// The shell's parameters, their state tree and its timer are made and unmade one shell at
// a time: a batch renders on several threads, and the framework expects those on one.
std::mutex shellLifetimes;

// The plug-in as a host sees it: created by its factory, parameters set through their
// normalised values, audio through processBlock.
class ShellHost : public EngineHost
{
public:
    explicit ShellHost (const std::vector<float>& settings)
    {
        const std::lock_guard<std::mutex> lock (shellLifetimes);
        std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
        shell.reset (dynamic_cast<vt::ShellProcessor*> (created.get()));
        if (shell == nullptr) throw std::logic_error ("the plug-in factory did not make a shell processor");
        created.release();

        for (size_t i = 0; i < settings.size(); ++i) setSetting ((int) i, settings[i]);
    }

    void setSetting (int index, float value) override
    {
        if (index >= 0 && index < (int) shell->config.params.size())
            if (auto* param = shell->apvts.getParameter (shell->config.params[(size_t) index].id))
                param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    int prepare (double sampleRate, int maxBlock, int numChannels) override
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (! shell->setBusesLayout (layout))
            throw std::logic_error ("the plug-in refused a " + set.getDescription().toStdString() + " layout");

        shell->setNonRealtime (true);
        shell->setRateAndBufferSizeDetails (sampleRate, maxBlock);
        shell->prepareToPlay (sampleRate, maxBlock);
        return shell->getLatencySamples();
    }

    void process (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>*) override
    {
        midi.clear();
        shell->processBlock (block, midi);
    }

    void report (juce::DynamicObject& out) override { shell->engine->report (out); }

    ~ShellHost() override
    {
        const std::lock_guard<std::mutex> lock (shellLifetimes);
        shell.reset();
    }

private:
    std::unique_ptr<vt::ShellProcessor> shell;
    juce::MidiBuffer midi;
};

// The whole engine, driven the way the shell drives its engine, with every setting fixed.
class FullEngineHost : public EngineHost
{
public:
    explicit FullEngineHost (std::vector<float> settingsIn) : engine (gate::makeFullGateEngine()), settings (std::move (settingsIn)) {}

    int prepare (double sampleRate, int maxBlock, int numChannels) override
    {
        engine->prepare (sampleRate, maxBlock, numChannels);
        side.setSize (2, maxBlock);
        return engine->measureLatency (settings.data());
    }

    void process (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>* key) override
    {
        if (key != nullptr && key->getNumChannels() > 0)
        {
            // As the shell hands its side-chain bus on: channel 0, and channel 1 or 0 again.
            const int n = block.getNumSamples();
            side.copyFrom (0, 0, *key, 0, 0, n);
            side.copyFrom (1, 0, *key, juce::jmin (1, key->getNumChannels() - 1), 0, n);
            engine->setSideChain (side.getReadPointer (0), side.getReadPointer (1));
        }
        else engine->setSideChain (nullptr, nullptr);
        engine->process (block, settings.data(), info);
    }

    void setSetting (int index, float value) override
    {
        if (index >= 0 && index < (int) settings.size()) settings[(size_t) index] = value;
    }

    void report (juce::DynamicObject& out) override { engine->report (out); }

private:
    std::unique_ptr<vt::Engine> engine;
    std::vector<float> settings;
    vt::HostInfo info;
    juce::AudioBuffer<float> side;
};
}   // namespace

std::unique_ptr<EngineHost> makeEngineHost (EngineMode mode, const std::vector<float>& settings)
{
    if (mode == EngineMode::lite) return std::make_unique<ShellHost> (settings);
    return std::make_unique<FullEngineHost> (settings);
}

}   // namespace vt::render
