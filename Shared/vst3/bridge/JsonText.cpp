/*
 * Builds the text of one JSON object by appending to a memory stream as the caller adds members.
 * The constructor opens the outer brace, begin() and end() nest an object, and finish() closes the
 * outer brace and returns the text. All of them share one flag, first, instead of a stack of
 * levels, so each begin() needs its end() before finish().
 */
#include "JsonText.h"

#include <charconv>
#include <cmath>

namespace vt
{

namespace
{
// JUCE writes text that holds nothing to escape as it stands.
bool isPlain (const char* utf8)
{
    for (auto* c = reinterpret_cast<const unsigned char*> (utf8); *c != 0; ++c)
        if (*c < 0x20 || *c >= 0x7f || *c == '"' || *c == '\\') return false;
    return true;
}

void writeQuoted (juce::MemoryOutputStream& out, const juce::String& s)
{
    // JUCE's serialiser adds the quotes itself, so only the plain path writes them here.
    const auto* utf8 = s.toRawUTF8();
    if (isPlain (utf8)) out << '"' << utf8 << '"';
    else juce::JSON::writeToStream (out, juce::var (s), true);
}
}   // namespace

JsonText::JsonText() { out << '{'; }

void JsonText::name (const char* key)
{
    if (! first) out << ", ";
    first = false;
    if (isPlain (key)) out << '"' << key << "\": ";
    else name (juce::String (juce::CharPointer_UTF8 (key)));
}

void JsonText::name (const juce::String& key)
{
    if (! first) out << ", ";
    first = false;
    writeQuoted (out, key);
    out << ": ";
}

JsonText& JsonText::begin (const char* key)
{
    name (key);
    out << '{';
    // The inner object has no member yet, so its first key must not follow a comma.
    first = true;
    return *this;
}

JsonText& JsonText::end()
{
    out << '}';
    // Back in the parent, the object just closed counts as a member, even if it was empty, so a
    // comma is due next.
    first = false;
    return *this;
}

JsonText& JsonText::number (const char* key, double v)
{
    name (key);
    writeNumber (out, v);
    return *this;
}

JsonText& JsonText::integer (const char* key, juce::int64 v)
{
    name (key);
    out << juce::String (v);
    return *this;
}

JsonText& JsonText::flag (const char* key, bool v)
{
    name (key);
    out << (v ? "true" : "false");
    return *this;
}

JsonText& JsonText::text (const char* key, const juce::String& v)
{
    name (key);
    writeQuoted (out, v);
    return *this;
}

JsonText& JsonText::value (const char* key, const juce::var& v)
{
    name (key);
    writeValue (v);
    return *this;
}

JsonText& JsonText::members (const juce::DynamicObject& object)
{
    for (const auto& member : object.getProperties())
    {
        name (member.name.toString());
        writeValue (member.value);
    }
    return *this;
}

void JsonText::writeValue (const juce::var& v)
{
    // A var keeps its own type here: a double 2 becomes 2.0, an int 2 stays 2. Arrays, objects and
    // void reach the last branch.
    if (v.isDouble()) writeNumber (out, (double) v);
    else if (v.isBool()) out << ((bool) v ? "true" : "false");
    else if (v.isInt() || v.isInt64()) out << juce::String ((juce::int64) v);
    else if (v.isString()) writeQuoted (out, v.toString());
    else juce::JSON::writeToStream (out, v, true);
}

juce::String JsonText::finish()
{
    out << '}';
    return out.toUTF8();
}

void JsonText::writeNumber (juce::MemoryOutputStream& out, double v)
{
    // NaN fails both comparisons, so the negated test sends it to JUCE with the extremes.
    const auto magnitude = std::abs (v);
    // Beyond these JUCE writes a shortened scientific form; those (0 among them) and
    // non-finite values take its own path. 0 is common enough to keep its text at hand.
    if (! (magnitude < 1.0e6 && magnitude > 1.0e-5))
    {
        // Negative zero compares equal to 0.0; only the sign bit keeps it from getting the text of
        // plain zero.
        if (juce::exactlyEqual (v, 0.0) && ! std::signbit (v))
        {
            static const auto zero = juce::JSON::toString (juce::var (0.0), true);
            out << zero;
        }
        else juce::JSON::writeToStream (out, juce::var (v), true);
        return;
    }

    // Whole numbers get one decimal place; others fifteen, trailing zeros dropped but one.
    char digits[64];
    // The cast to int cannot overflow, as the magnitude is below a million here.
    const bool whole = juce::exactlyEqual ((double) (int) v, v);   // as JUCE tests it
    const auto written = std::to_chars (digits, digits + sizeof (digits), v, std::chars_format::fixed, whole ? 1 : 15);
    auto* last = written.ptr;
    // 0.25 arrives as 0.250000000000000 and leaves as 0.25. The second test keeps one digit after
    // the point.
    if (! whole)
        while (last[-1] == '0' && last[-2] != '.') --last;
    out.write (digits, (size_t) (last - digits));
}

}   // namespace vt
