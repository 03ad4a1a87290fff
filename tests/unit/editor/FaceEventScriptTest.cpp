#include "editor/FaceEventScript.h"

#include <gtest/gtest.h>

namespace
{

// The script JUCE's emitEventIfBrowserIsVisible runs for the same event and JSON text.
juce::String juceEmitScript (const juce::Identifier& event, const juce::String& json)
{
    const auto escaped = json.replace ("\\", "\\\\").replace ("'", "\\'");
    return "window.__JUCE__.backend.emitByBackend(" + event.toString().quoted() + ", " + escaped.quoted ('\'') + ");";
}

TEST (FaceEventScript, IsTheScriptJucesEventEmitterRuns)
{
    const char* texts[] = {
        "{}",
        "{\"p\": {\"threshold\": -26.0, \"bypass\": false}, \"peak\": 0.0}",
        "{\"ui\": \"say \\\"hi\\\" \\\\ there\\n\"}",   // escapes inside the JSON
        "{\"ui\": \"it's 'quoted'\"}",                  // quotes that would end the string
        "{\"ui\": \"Lite \xc2\xb7 Free \xe2\x88\x92"
        "26 dB\"}",   // text past ASCII
        "{\"ui\": \"\\\\'\"}",
    };
    for (auto* text : texts)
    {
        const auto json = juce::String::fromUTF8 (text);
        EXPECT_EQ (vt::faceEventScript ("vtState", json), juceEmitScript ("vtState", json)) << text;
    }
}

}   // namespace
