#pragma once

#include "Utf8Text.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace vt
{

enum class ParamKind
{
    Float = 0,
    Choice = 1,
    Toggle = 2
};
enum class ParamStyle
{
    Auto = 0,
    Linear = 1,
    Log = 2,
    Time = 3,
    Decibel = 4
};

// One setting, described once: host parameter, settings-array slot, face key.
struct ParamSpec
{
    juce::String id;
    juce::String label;
    ParamKind kind = ParamKind::Float;
    float min = 0.0f;
    float max = 1.0f;
    float def = 0.0f;
    juce::StringArray choices;
    juce::String unit;
    ParamStyle style = ParamStyle::Auto;
};

ParamSpec floatSpec (const juce::String& id, const juce::String& label, float min, float max, float def, const juce::String& unit);
ParamSpec toggleSpec (const juce::String& id, const juce::String& label);
ParamSpec choiceSpec (const juce::String& id, const juce::String& label, const juce::StringArray& choices);

// The mapping style a spec really gets (Auto resolved, unusable Log/any falls back to Linear).
ParamStyle styleOf (const ParamSpec& spec);

// The normalised range of a float parameter, mapped by its ParamSpec's style.
juce::NormalisableRange<float> rangeOf (const ParamSpec& spec);

// Host-visible text of a float value, and the reverse (never non-finite, always in range).
juce::String valueToText (float value);
float textToValue (const ParamSpec& spec, const juce::String& text);

juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout (const std::vector<ParamSpec>& specs);

}   // namespace vt
