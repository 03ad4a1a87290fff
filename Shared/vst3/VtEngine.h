#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace vt
{

// The host's transport for one block; defaults stand when the host gives nothing.
struct HostInfo
{
    double bpm = 120.0;
    bool hasBpm = false;
    bool playing = false;
    bool hasPosition = false;
    double ppq = 0.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
};

// The output of one block as the shell meters it: the largest magnitude of all its samples
// and, per channel, the sum of squares taken as vt::squares takes it (0 for a channel the
// block does not have).
struct BlockMeter
{
    float peak = 0.0f;
    double squares[2] {};
};

// What the shell drives. Settings arrays are contiguous floats in the engine's own
// order, plain units; on/off counts as on above 0.5, a choice is its 0-based index.
// The array is only read during the call.
class Engine
{
public:
    virtual ~Engine() = default;

    // Host's thread, audio stopped: allocate and clear everything for this rate.
    virtual void prepare (double sampleRate, int maxBlockSize, int numOutputChannels) = 0;

    // Audio thread: processes the block in place. Never allocates, locks or waits.
    virtual void process (juce::AudioBuffer<float>& buffer, const float* settings, const HostInfo& info) = 0;

    // Audio thread, right after process: true when every sample the block left in the buffer
    // is a finite float and `meter` holds their meter, so a caller's own pass over the output
    // (cleaning, metering) can be skipped. False whenever the engine cannot tell.
    virtual bool lastBlockMeter (BlockMeter& meter) const noexcept
    {
        juce::ignoreUnused (meter);
        return false;
    }

    // Audio thread, before a block (the shell hands a host's reset over): forget all audio
    // heard so far, as prepare leaves it, without allocating.
    virtual void clearAudio() {}

    // Host's thread.
    virtual double tailSeconds (const float* settings)
    {
        juce::ignoreUnused (settings);
        return 0.0;
    }

    // Any thread: the latency in force right now.
    virtual int latencySamples() = 0;

    // Host's thread, audio stopped: the latency these settings cause, kept from now on.
    virtual int measureLatency (const float* settings) = 0;

    // Message thread, every 50 ms while prepared: work kept off the audio thread.
    virtual void idle (const float* settings) { juce::ignoreUnused (settings); }

    // Message thread: fills the face's engine data.
    virtual void report (juce::DynamicObject& out) = 0;

    // Audio thread, just before process: the side-chain of the next block only.
    virtual void setSideChain (const float* left, const float* right) = 0;

    // Message thread: a message the face sent to the engine.
    virtual void handleMessage (const juce::var& message) = 0;

    // Host's thread: the engine's own part of the saved state.
    virtual juce::String saveData() { return {}; }

    // Audio thread, MIDI shells only.
    virtual void processMidi (juce::MidiBuffer& midi, int numSamples, const float* settings, const HostInfo& info)
    {
        juce::ignoreUnused (midi, numSamples, settings, info);
    }

    // Host's thread: restores what saveData returned.
    virtual void loadData (const juce::String& data) { juce::ignoreUnused (data); }
};

}   // namespace vt
