/*
 * Gathers the parameter values, the engine's report, the meters, the transport and the window's
 * facts into one JSON text. Settings go under "p" and the engine's members under "x", so their
 * names cannot collide with the members beside them. The atomics are read one by one, so the
 * values need not all stem from the same audio block.
 */
#include "StateObject.h"

#include "JsonText.h"
#include "ShellProcessor.h"

namespace vt
{

namespace
{
void writeSettings (JsonText& json, const ShellProcessor& shell)
{
    const auto& specs = shell.config.params;
    // One slot per parameter in the order of specs, so index i means the same parameter in both.
    std::vector<float> values (specs.size());
    if (! values.empty()) shell.readValues (values.data());

    json.begin ("p");
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto v = values[i];
        const auto* id = specs[i].id.toRawUTF8();
        switch (specs[i].kind)
        {
            // Exactly 0.5 counts as off.
            case ParamKind::Toggle: json.flag (id, v > 0.5f); break;
            case ParamKind::Choice: json.integer (id, juce::roundToInt (v)); break;
            case ParamKind::Float: json.number (id, (double) v); break;
        }
    }
    json.end();
}
}   // namespace

juce::String stateObjectJson (ShellProcessor& shell, const StateExtras& extras)
{
    // The engine fills its report through the interface every engine has.
    juce::DynamicObject report;
    shell.engine->report (report);

    JsonText json;
    writeSettings (json, shell);
    json.begin ("x").members (report).end();
    // Reading and resetting in one atomic step loses no peak stored in between; rms below is only
    // read.
    json.number ("peak", (double) shell.peak.exchange (0.0f));
    json.number ("rms", (double) shell.rms.load());
    json.number ("clip", extras.clip);
    json.number ("bpm", (double) shell.bpm.load());
    json.flag ("playing", shell.playing.load());
    json.number ("ppq", shell.ppq.load());
    json.flag ("hasPos", shell.hasPosition.load());
    if (extras.withUi) json.text ("ui", shell.getUiText());
    json.number ("sr", shell.getSampleRate());
    const auto standalone = shell.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    json.flag ("standalone", standalone);
    json.number ("fit", standalone ? 0.0 : extras.fit);
    json.integer ("px", extras.px);
    if (extras.shown) json.flag ("shown", *extras.shown);
    return json.finish();
}

}   // namespace vt
