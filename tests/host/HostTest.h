#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vt::hosttest
{
extern juce::String bundlePath;
extern juce::String lv2BundlePath;   // VT_LV2_BUNDLE: the .lv2 folder the LV2 cases load

// The VST3 component inside a hosted plug-in, for the host calls that juce::AudioPluginInstance
// does not offer; nullptr when the plug-in is no VST3.
Steinberg::Vst::IComponent* vst3ComponentOf (const juce::AudioPluginInstance& plugin);

// Runs the message loop until a hosted editor's size has held for a while (the plug-in's view
// tells its host its size asynchronously on X11); that size.
juce::Rectangle<int> settledSize (juce::Component& editor);
}   // namespace vt::hosttest
