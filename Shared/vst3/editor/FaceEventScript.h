#pragma once

#include <juce_core/juce_core.h>

namespace vt
{

// The script that hands one event to the page's bridge listeners: the JSON text travels as a
// JavaScript string that the page parses, exactly as the web browser component's own event
// emitter sends it, so the page cannot tell the two apart. Run without asking for its result,
// it costs no answer from the web view.
juce::String faceEventScript (const juce::Identifier& event, const juce::String& json);

}   // namespace vt
