#pragma once

#include <juce_core/juce_core.h>

namespace vt
{

// The host program's name reduced to ASCII letters and digits, at most 40 of them.
juce::String hostTag (const juce::String& programName);

// <appData>/Vantrel/WebView/<hostTag>-dpi<awareness>: one browser profile per host program
// and display mode, so hosts that scale differently never share cached layouts.
juce::File userDataFolder (const juce::File& appData, const juce::String& tag, int dpiAwareness);

// The folder for this process, created if missing (a failure is left to the web view).
juce::File userDataFolderForThisProcess (int dpiAwareness);

}   // namespace vt
