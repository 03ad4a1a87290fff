#include "FaceEventScript.h"

namespace vt
{

juce::String faceEventScript (const juce::Identifier& event, const juce::String& json)
{
    static constexpr const char* head = "window.__JUCE__.backend.emitByBackend(";
    const auto name = event.toString();

    // Inside a single-quoted string the JSON's own escapes must survive one more reading,
    // and a quote would end it.
    juce::MemoryOutputStream script ((size_t) json.getNumBytesAsUTF8() + (size_t) name.length() + 64);
    script << head << '"' << name << "\", '";
    auto* bytes = json.toRawUTF8();
    auto* run = bytes;
    for (auto* c = bytes; *c != 0; ++c)
    {
        if (*c != '\\' && *c != '\'') continue;
        script.write (run, (size_t) (c - run));
        script << '\\' << *c;
        run = c + 1;
    }
    script << run << "');";
    return script.toUTF8();
}

}   // namespace vt
