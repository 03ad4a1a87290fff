/*
 * Checks bytes as UTF-8 and turns them into text, from raw buffers or from strings whose
 * characters are really bytes. Both converters pass bytes through isValidUtf8 before JUCE decodes
 * them. No state is kept between calls.
 */
#include "Utf8Text.h"

namespace vt
{

namespace
{
// Goes by the lead byte alone: a stray continuation byte such as 0x82 gives 2, and isValidUtf8 has
// to refuse it.
size_t sequenceLength (unsigned char lead) { return lead < 0x80 ? 1 : (lead < 0xE0 ? 2 : (lead < 0xF0 ? 3 : 4)); }
}   // namespace

bool isValidUtf8 (const unsigned char* bytes, size_t length)
{
    size_t i = 0;
    while (i < length && bytes[i] != 0)
    {
        const unsigned b = bytes[i];
        if (b < 0x80)
        {
            ++i;
            continue;
        }
        if (b < 0xC0 || b > 0xF4) return false;

        const size_t size = sequenceLength ((unsigned char) b);
        if (i + size > length) return false;

        uint32_t code = b;
        for (size_t k = 1; k < size; ++k)
        {
            // Every following byte must be a continuation byte; without this check a
            // lead byte followed by plain ASCII would pass the range test below.
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            code = (code << 8) | bytes[i + k];
        }

        // The code holds the raw bytes side by side, not the code point: C3 A9 is compared as
        // 0xC3A9. The limits shut out overlong forms (C0 80 falls below 0xC280), surrogates and
        // values past U+10FFFF.
        bool inRange = false;
        if (size == 2) inRange = code >= 0xC280 && code <= 0xDFBF;
        else if (size == 3) inRange = (code >= 0xE0A080 && code <= 0xEDA07F) || (code >= 0xEDBFC0 && code <= 0xEFBFBF);
        else inRange = code >= 0xF0908080 && code <= 0xF48FBFBF;
        if (! inRange) return false;
        i += size;
    }
    return true;
}

juce::String repairText (const juce::String& text)
{
    // Each character is taken as one byte: U+00C2 U+00B5 becomes C2 B5, which decodes to U+00B5. A
    // character of 256 or more cannot be a byte, so the text is left alone.
    std::string bytes;
    bool high = false;
    for (auto ch : text)
    {
        if (ch >= 256) return text;
        high = high || ch >= 128;
        bytes.push_back ((char) (unsigned char) ch);
    }
    if (! high) return text;
    if (! isValidUtf8 (reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size())) return text;
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

juce::String decodeUtf8 (const char* text, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t end = 0;
    while (end < length && bytes[end] != 0) ++end;
    if (isValidUtf8 (bytes, end)) return juce::String::fromUTF8 (text, (int) end);

    juce::MemoryOutputStream valid;
    for (size_t i = 0; i < end;)
    {
        // With 41 E2 82 42, E2 asks for three bytes but 42 continues nothing, so E2 and 82 each
        // become U+FFFD and both letters survive.
        const size_t size = sequenceLength (bytes[i]);
        if (i + size <= end && isValidUtf8 (bytes + i, size))
        {
            valid.write (bytes + i, size);
            i += size;
        }
        else
        {
            valid.write ("\xEF\xBF\xBD", 3);   // U+FFFD for each byte that starts no valid sequence
            ++i;
        }
    }
    return valid.toUTF8();
}

}   // namespace vt
