#include "StateObject.h"

#include "ShellProcessor.h"

namespace vt
{

namespace
{
juce::var settingsObject (const ShellProcessor& shell)
{
    const auto& specs = shell.config.params;
    std::vector<float> values (specs.size());
    if (! values.empty())
        shell.readValues (values.data());

    auto* p = new juce::DynamicObject();
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto v = values[i];
        switch (specs[i].kind)
        {
            case ParamKind::Toggle: p->setProperty (specs[i].id, v > 0.5f); break;
            case ParamKind::Choice: p->setProperty (specs[i].id, juce::roundToInt (v)); break;
            case ParamKind::Float:  p->setProperty (specs[i].id, (double) v); break;
        }
    }
    return p;
}
} // namespace

juce::var makeStateObject (ShellProcessor& shell, bool withUi, double clip, double fit, int px)
{
    auto* report = new juce::DynamicObject();
    juce::var reportVar (report);
    shell.engine->report (*report);

    auto* state = new juce::DynamicObject();
    juce::var stateVar (state);
    state->setProperty ("p", settingsObject (shell));
    state->setProperty ("x", reportVar);
    state->setProperty ("peak", (double) shell.peak.exchange (0.0f));
    state->setProperty ("rms", (double) shell.rms.load());
    state->setProperty ("clip", clip);
    state->setProperty ("bpm", (double) shell.bpm.load());
    state->setProperty ("playing", shell.playing.load());
    state->setProperty ("ppq", shell.ppq.load());
    state->setProperty ("hasPos", shell.hasPosition.load());
    if (withUi)
        state->setProperty ("ui", shell.getUiText());
    state->setProperty ("sr", shell.getSampleRate());
    const auto standalone = shell.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    state->setProperty ("standalone", standalone);
    state->setProperty ("fit", standalone ? 0.0 : fit);
    state->setProperty ("px", px);
    return stateVar;
}

} // namespace vt
