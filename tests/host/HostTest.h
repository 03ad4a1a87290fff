#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vt::hosttest
{
extern juce::String bundlePath;

// The VST3 component inside a hosted plug-in, for the host calls that juce::AudioPluginInstance
// does not offer; nullptr when the plug-in is no VST3.
Steinberg::Vst::IComponent* vst3ComponentOf (const juce::AudioPluginInstance& plugin);
}
