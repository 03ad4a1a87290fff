#include "EngineHosts.h"
#include "FullGateEngine.h"
#include "RenderErrors.h"
#include "ShellProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vt::render
{
namespace
{
// The plug-in as a host sees it: created by its factory, parameters set through their
// normalised values, audio through processBlock.
class ShellHost : public EngineHost
{
public:
    explicit ShellHost (const std::vector<float>& settings)
    {
        std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
        shell.reset (dynamic_cast<vt::ShellProcessor*> (created.get()));
        if (shell == nullptr)
            throw std::logic_error ("the plug-in factory did not make a shell processor");
        created.release();

        for (size_t i = 0; i < settings.size() && i < shell->config.params.size(); ++i)
            if (auto* param = shell->apvts.getParameter (shell->config.params[i].id))
                param->setValueNotifyingHost (param->convertTo0to1 (settings[i]));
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

    void process (juce::AudioBuffer<float>& block) override
    {
        midi.clear();
        shell->processBlock (block, midi);
    }

    void report (juce::DynamicObject& out) override { shell->engine->report (out); }

private:
    std::unique_ptr<vt::ShellProcessor> shell;
    juce::MidiBuffer midi;
};

// The whole engine, driven the way the shell drives its engine, with every setting fixed.
class FullEngineHost : public EngineHost
{
public:
    explicit FullEngineHost (std::vector<float> settingsIn)
        : engine (gate::makeFullGateEngine()), settings (std::move (settingsIn))
    {
    }

    int prepare (double sampleRate, int maxBlock, int numChannels) override
    {
        engine->prepare (sampleRate, maxBlock, numChannels);
        return engine->measureLatency (settings.data());
    }

    void process (juce::AudioBuffer<float>& block) override
    {
        engine->setSideChain (nullptr, nullptr);
        engine->process (block, settings.data(), info);
    }

    void report (juce::DynamicObject& out) override { engine->report (out); }

private:
    std::unique_ptr<vt::Engine> engine;
    std::vector<float> settings;
    vt::HostInfo info;
};
} // namespace

std::unique_ptr<EngineHost> makeEngineHost (EngineMode mode, const std::vector<float>& settings)
{
    if (mode == EngineMode::lite)
        return std::make_unique<ShellHost> (settings);
    return std::make_unique<FullEngineHost> (settings);
}

} // namespace vt::render
