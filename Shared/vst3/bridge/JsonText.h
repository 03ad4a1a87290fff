#pragma once

#include <juce_core/juce_core.h>

namespace vt
{

// Writes one JSON object's text straight from its values, character for character what
// juce::JSON::toString (object, true) gives for the same tree of juce::var values, without
// building the tree. Numbers, flags and plain text take a short path; anything else (text
// that needs escaping, a nested array, an extreme number) is handed to JUCE's serialiser.
class JsonText
{
public:
    JsonText();

    // Members are written in the order they are added.
    JsonText& begin (const char* name);   // a member holding an object, up to its end()
    JsonText& end();
    JsonText& number (const char* name, double value);
    JsonText& integer (const char* name, juce::int64 value);
    JsonText& flag (const char* name, bool value);
    JsonText& text (const char* name, const juce::String& value);
    JsonText& value (const char* name, const juce::var& value);
    // Every member of an object, as values.
    JsonText& members (const juce::DynamicObject& object);

    // The whole text; closes the outer object.
    juce::String finish();

    // A double as JUCE's serialiser writes it (the default fifteen decimal places).
    static void writeNumber (juce::MemoryOutputStream& out, double value);

private:
    void name (const char* key);
    void name (const juce::String& key);
    void writeValue (const juce::var& v);

    juce::MemoryOutputStream out { 1024 };
    bool first = true;   // no member yet in the object being written
};

}   // namespace vt
