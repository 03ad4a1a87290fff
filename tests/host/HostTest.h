#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vt::hosttest
{
extern juce::String bundlePath;
extern juce::String lv2BundlePath;   // VT_LV2_BUNDLE: the .lv2 folder the LV2 cases load
}
