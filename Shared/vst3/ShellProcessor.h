#pragma once

#include "ShellConfig.h"

#include <atomic>

namespace vt
{

// The audio processor that the host or the standalone wrapper talks to. Product-neutral:
// the product's ShellConfig supplies the parameters, buses and the engine.
class ShellProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    ShellProcessor();
    // Builds from another configuration source; makeConfig is called twice (buses, copy).
    explicit ShellProcessor (const std::function<ShellConfig()>& makeConfig);
    ~ShellProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // Any thread: asks the next block to start from silence (JUCE's VST3 wrapper calls it
    // when the host stops processing).
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Message thread (editor, bridge, state stream).
    int indexOf (const juce::String& id) const;
    void readValues (float* out) const;
    void setUiText (const juce::String& text);
    juce::String getUiText() const;
    // The face text or the window scale changed: the host is told the state holds something
    // new, so it offers to save.
    void notifyStateChanged();

    static constexpr int maxUiTextLength = 8000;

    const ShellConfig config;
    juce::AudioProcessorValueTreeState apvts;
    std::unique_ptr<Engine> engine;

    std::atomic<float> peak { 0.0f };
    std::atomic<float> rms { 0.0f };
    std::atomic<float> bpm { 120.0f };
    std::atomic<bool> playing { false };
    std::atomic<bool> hasPosition { false };
    std::atomic<double> ppq { 0.0 };
    std::atomic<int> uiStamp { 0 };
    std::atomic<double> winScale { 0.0 };

private:
    static BusesProperties busesFor (const ShellConfig& config);
    void timerCallback() override;
    HostInfo readHostInfo();
    void refreshValues();
    void clearAudioState();
    void processSlice (juce::AudioBuffer<float>& buffer, int offset, int n, int numCh, const HostInfo& info, float& blockPeak,
                       double& sumSquares);
    void delayDry (const float* in, float* dry, float* line, int n) const noexcept;
    bool bypassOn() const;

    std::vector<std::atomic<float>*> rawValues;
    std::vector<float> values;
    juce::AudioParameterBool* bypassParam = nullptr;
    int bypassIndex = -1;

    juce::CriticalSection uiLock;
    juce::String uiText;

    // Sized in prepareToPlay for the announced block; a longer block runs in slices of it.
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> sideBuffer;
    int sliceLength = 0;
    double blockRate = 0.0;   // 0 when the host gave no usable rate
    juce::AudioBuffer<float> dryDelay;
    int delayLength = 0;
    int delayWrite = 0;
    float bypassFade = 0.0f;
    float fadeStep = 0.001f;
    std::atomic<bool> prepared { false };
    std::atomic<bool> resetRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellProcessor)
};

}   // namespace vt
