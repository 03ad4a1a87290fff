#pragma once

#include "ShellProcessor.h"
#include "bridge/FaceBridge.h"

#include <gtest/gtest.h>

namespace vt::test
{

// An engine that remembers what the face sent it and reports two meters.
class RecordingEngine : public Engine
{
public:
    void prepare (double, int, int) override {}
    void process (juce::AudioBuffer<float>&, const float*, const HostInfo&) override {}
    int latencySamples() override { return 0; }
    int measureLatency (const float*) override { return 0; }
    void report (juce::DynamicObject& out) override
    {
        out.setProperty ("inL", 0.25);
        out.setProperty ("gr", -6.0);
    }
    void setSideChain (const float*, const float*) override {}
    void handleMessage (const juce::var& message) override { messages.add (message); }

    juce::Array<juce::var> messages;
};

// The product's parameters with the recording engine in place of the gate.
inline ShellConfig recordingConfig()
{
    auto config = makeShellConfig();
    config.makeEngine = [] { return std::make_unique<RecordingEngine>(); };
    return config;
}

// Stands in for the editor's window: records what the bridge asks of it.
class FakeLink : public FaceLink
{
public:
    bool hasFace() const override { return face; }
    void sendToFace (const juce::Identifier& event, const juce::var& object) override
    {
        events.add (event.toString());
        sent.add (object);
    }
    double fitScale() const override { return fit; }
    void zoomTo (double scale) override { zooms.add (scale); }
    void measureWindow() override { ++measurements; }
    double visibleFraction() const override { return clip; }
    bool faceSeen() const override { return seen; }

    bool face = true;
    bool seen = true;
    double fit = 1.118;
    double clip = 1.0;
    int measurements = 0;
    juce::StringArray events;
    juce::Array<juce::var> sent;
    juce::Array<double> zooms;
};

// Records the gestures and value changes the host would see.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.add ({ index, value });
        sequence.add ("change " + juce::String (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged) ++stateChanges;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gesture ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gesture ("end " + juce::String (index)); }

    juce::Array<std::pair<int, float>> changes;
    juce::StringArray log;        // gestures only
    juce::StringArray sequence;   // gestures and changes, in the order the host saw them
    int stateChanges = 0;         // "the state holds something new": the host should offer to save

private:
    void gesture (const juce::String& what)
    {
        log.add (what);
        sequence.add (what);
    }
};

inline juce::var message (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    for (auto& [name, value] : members) object->setProperty (name, value);
    return result;
}

// A shell with the recording engine, a bridge on the fake window, and the host's view.
struct BridgeRig
{
    BridgeRig() { shell.addListener (&host); }
    ~BridgeRig() { shell.removeListener (&host); }

    RecordingEngine& engine() { return *static_cast<RecordingEngine*> (shell.engine.get()); }
    float plain (const char* id) { return shell.apvts.getRawParameterValue (id)->load(); }
    void send (const juce::var& m) { bridge->onFaceMessage (m); }
    juce::var lastState() { return link.sent.isEmpty() ? juce::var() : link.sent.getLast(); }

    ShellProcessor shell { recordingConfig };
    HostRecorder host;
    FakeLink link;
    std::unique_ptr<FaceBridge> bridge = std::make_unique<FaceBridge> (shell, link);
};

}   // namespace vt::test
