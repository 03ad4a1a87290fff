#pragma once

#include <juce_core/juce_core.h>

namespace vt
{

// Strict UTF-8 check over `length` bytes, stopping early at a zero byte.
bool isValidUtf8 (const unsigned char* bytes, size_t length);

// Undoes text that was encoded as UTF-8 twice; anything else comes back unchanged.
juce::String repairText (const juce::String& text);

// Text from bytes that should be UTF-8, up to `length` or the first zero byte. Bytes that
// start no valid sequence become U+FFFD: JUCE's own decoder assumes valid input and can
// read past the end of the buffer otherwise.
juce::String decodeUtf8 (const char* bytes, size_t length);

}   // namespace vt
