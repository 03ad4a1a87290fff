#pragma once

#include "ResourceTable.h"

#include <juce_gui_extra/juce_gui_extra.h>
#include <optional>

namespace vt
{

// The web view asks for URLs; the table is flat, so only the file name counts:
// the text after the last "/", cut at the first "?", empty meaning "index.html".
juce::String resourceFileName (const juce::String& url);

// MIME type by the name's ending, compared without case.
juce::String mimeTypeFor (const juce::String& fileName);

// Message thread: a copy of the named file, or nothing when the table has no such name
// (names match with case).
std::optional<juce::WebBrowserComponent::Resource> provideResource (const ResourceTable& table, const juce::String& url);

}   // namespace vt
