#pragma once

#include "RenderOptions.h"
#include "VtParams.h"

#include <vector>

namespace vt::render
{

// A setting's value read from the command line: what the engine gets, and whether the
// plug-in's limiting moved it.
struct SettingValue
{
    float value = 0.0f;
    bool limited = false;
};

// Reads typed text the way the plug-in reads it (units, 'k', seconds for ms, limiting to
// the range), but refuses text the plug-in would quietly read as 0: no number, a decimal
// comma, or a suffix that is not the setting's unit. Throws UsageError.
SettingValue readSetting (const vt::ParamSpec& spec, const juce::String& text);

// The settings array for `specs` (defaults first, then each given text in order).
// Unknown ids throw UsageError; `notes` collects a line for every limited value.
std::vector<float> resolveSettings (const std::vector<vt::ParamSpec>& specs, const std::vector<SettingText>& given,
                                    juce::StringArray& notes);

// How a value reads back to the user ("-26.0 dB", "Duck", "on").
juce::String describeValue (const vt::ParamSpec& spec, float value);

}   // namespace vt::render
