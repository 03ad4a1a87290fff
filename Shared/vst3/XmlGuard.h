#pragma once

#include <juce_core/juce_core.h>

namespace vt
{

// How deep a stored block may nest. Saved blocks nest two deep; the bound leaves room for
// later layouts and keeps the parser's recursion a few kilobytes deep on any host thread.
constexpr int maxXmlDepth = 32;

// True when JUCE's XML parser can read `text` without harm. It refuses what the parser
// cannot survive: a DTD or entity declaration (the parser expands entities recursively, a
// self-referring one without end), a processing instruction past the leading declaration
// (the parser loops for ever on one followed by text inside an element), and elements
// nested deeper than maxXmlDepth (each level is a level of recursion). Cheap: one pass.
bool isSafeForXmlParser (const juce::String& text);

} // namespace vt
