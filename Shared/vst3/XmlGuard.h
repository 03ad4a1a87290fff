#pragma once

#include <juce_core/juce_core.h>

namespace vt
{

// How deep a stored block may nest. Saved blocks nest two deep; the bound leaves room for
// later layouts and keeps the parser's recursion a few kilobytes deep on any host thread.
constexpr int maxXmlDepth = 32;

// How large a stored block may be. JUCE's parser and the value tree spend time per attribute
// that grows with the number of attributes (each new name joins one shared sorted pool, each
// attribute is looked for among its element's others), so a crafted block of a few megabytes
// holds the host's thread for many seconds. A saved block is a root with three attributes and
// one element with two per parameter, and at most 8000 characters of face text (under 80 KB
// as XML even if every character is escaped); these bounds leave wide room above that.
constexpr int maxXmlBytes = 1 << 20;
constexpr int maxXmlElements = 1024;
constexpr int maxXmlAttributesPerElement = 32;

// True when JUCE's XML parser can read `text` without harm. It refuses what the parser
// cannot survive: a DTD or entity declaration (the parser expands entities recursively, a
// self-referring one without end), a processing instruction past the leading declaration
// (the parser loops for ever on one followed by text inside an element), elements nested
// deeper than maxXmlDepth (each level is a level of recursion), and text longer, elements
// more or attributes more per element than the bounds above. Cheap: one pass.
bool isSafeForXmlParser (const juce::String& text);

}   // namespace vt
