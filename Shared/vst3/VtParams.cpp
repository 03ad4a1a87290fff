/*
 * Turns parameter descriptions into the host's parameters, with their value curves and their text
 * in both directions. The spec builders fill a ParamSpec, styleOf settles its mapping style, and
 * rangeOf builds the matching conversion functions from that. makeParameterLayout joins these,
 * giving float parameters the range and the text functions, while choices and toggles use only
 * their names and defaults. The conversion functions carry copies of what they need, so they do
 * not depend on the spec list staying alive.
 */
#include "VtParams.h"

#include <cmath>

namespace vt
{

ParamSpec floatSpec (const juce::String& id, const juce::String& label, float min, float max, float def, const juce::String& unit)
{
    ParamSpec spec;
    spec.id = id;
    spec.label = label;
    spec.min = min;
    spec.max = max;
    spec.def = def;
    spec.unit = unit;
    return spec;
}

ParamSpec toggleSpec (const juce::String& id, const juce::String& label)
{
    ParamSpec spec;
    spec.id = id;
    spec.label = label;
    spec.kind = ParamKind::Toggle;
    return spec;
}

ParamSpec choiceSpec (const juce::String& id, const juce::String& label, const juce::StringArray& choices)
{
    ParamSpec spec;
    spec.id = id;
    spec.label = label;
    spec.kind = ParamKind::Choice;
    spec.choices = choices;
    // The top index, but at least 1, so that a list with one entry or none still has min below
    // max. Three choices give 2.
    spec.max = (float) juce::jmax (choices.size() - 1, 1);
    return spec;
}

ParamStyle styleOf (const ParamSpec& spec)
{
    auto style = spec.style;
    if (style == ParamStyle::Auto)
    {
        auto unit = spec.unit.trim().toLowerCase();
        if (unit == "hz" || unit == "khz") style = ParamStyle::Log;
        else if (unit == "ms" || unit == "s" || unit == "sec") style = ParamStyle::Time;
        else if (unit == "db") style = ParamStyle::Decibel;
        else style = ParamStyle::Linear;
    }
    // The exponential curve divides by min and takes a logarithm, so Log needs a positive min
    // below max. This runs after Auto is resolved, so a range in Hz starting at 0 becomes Linear
    // too.
    if (style == ParamStyle::Log && ! (0.0f < spec.min && spec.min < spec.max)) style = ParamStyle::Linear;
    // Overrides even an explicit style; a NaN bound also fails the comparison and ends up Linear.
    if (spec.kind != ParamKind::Float || ! (spec.min < spec.max)) style = ParamStyle::Linear;
    return style;
}

namespace
{
// Log and Time ranges with min > 0 map exponentially, Time from 0 by a square law.
enum class Curve
{
    Exponential,
    SquareLaw,
    Straight
};

Curve curveOf (ParamStyle style, float min)
{
    if (style == ParamStyle::Log || (style == ParamStyle::Time && min > 0.0f)) return Curve::Exponential;
    if (style == ParamStyle::Time) return Curve::SquareLaw;
    return Curve::Straight;
}

// NaN is tested first because a comparison with it is false, so limiting alone would not remove
// it.
float clampUnit (float n) { return std::isnan (n) ? 0.0f : juce::jlimit (0.0f, 1.0f, n); }
}   // namespace

juce::NormalisableRange<float> rangeOf (const ParamSpec& spec)
{
    const auto style = styleOf (spec);
    const float lo = spec.min, hi = spec.max;
    if (style == ParamStyle::Linear || style == ParamStyle::Decibel) return { lo, hi };

    const auto curve = curveOf (style, lo);

    // For 20 to 20000 the exponential curve puts 0.5 at about 632, the geometric middle; for 0 to
    // 1000 the square law puts it at 250. The final limit catches rounding in pow that could land
    // just past an end.
    auto from0to1 = [curve] (float start, float end, float normalised) {
        const float n = clampUnit (normalised);
        float v;
        if (curve == Curve::Exponential) v = start * std::pow (end / start, n);
        else if (curve == Curve::SquareLaw) v = (end - start) * n * n + start;
        else v = start + (end - start) * n;
        return juce::jlimit (start, end, v);
    };

    // The inverse of from0to1: 200 in 20 to 20000 gives log 10 / log 1000, about 0.333. The value
    // is limited first, which keeps the logarithm's argument at 1 or more and the square root's at
    // 0 or more.
    auto to0to1 = [curve] (float start, float end, float value) {
        if (end <= start) return 0.0f;
        const float v = std::isnan (value) ? start : juce::jlimit (start, end, value);
        if (curve == Curve::Exponential)
        {
            const float n = std::log (v / start) / std::log (end / start);
            return n < 0.0f ? 0.0f : (n > 1.0f ? 1.0f : n);
        }
        if (curve == Curve::SquareLaw) return clampUnit (std::sqrt ((v - start) / (end - start)));
        return (v - start) / (end - start);
    };

    // Limits without rounding to a step, so these ranges stay continuous.
    auto snap = [] (float start, float end, float value) { return std::isnan (value) ? start : juce::jlimit (start, end, value); };

    return { lo, hi, from0to1, to0to1, snap };
}

juce::String valueToText (float value)
{
    // Fewer decimals as the value grows: 0.5 reads 0.50, 12.34 reads 12.3 and 440.4 reads 440. The
    // magnitude is tested before rounding, so 99.96 reads 100.0.
    const float magnitude = std::abs (value);
    if (magnitude >= 100.0f) return juce::String (juce::roundToInt (value));
    if (magnitude >= 10.0f) return juce::String (value, 1);
    return juce::String (value, 2);
}

float textToValue (const ParamSpec& spec, const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    double d = t.getDoubleValue();
    if (std::isnan (d)) d = 0.0;   // 'nan' holds no usable number: read it like text without one

    // What is left after the leading number and spaces is the typed unit: "2.5 kHz" leaves "khz"
    // and becomes 2500. In a parameter kept in ms "1.5 s" becomes 1500, and in one kept in s "250
    // ms" becomes 0.25.
    const auto suffix = t.trimCharactersAtStart ("+-0123456789., ").trim();
    const auto unit = spec.unit.trim().toLowerCase();

    double v = d;
    if (suffix.startsWith ("k")) v = d * 1000.0;
    else if (unit == "ms" && (suffix == "s" || suffix.startsWith ("sec"))) v = d * 1000.0;
    else if (unit == "s" && suffix.startsWith ("ms")) v = d / 1000.0;

    const auto f = (float) v;
    // Text without a number arrives here as 0 and is still limited, so it gives 20 in a range of
    // 20 to 20000.
    return f < spec.min ? spec.min : juce::jmin (f, spec.max);
}

juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout (const std::vector<ParamSpec>& specs)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (auto& spec : specs)
    {
        // The id is passed on unrepaired, since stored values and lookups find a parameter by it;
        // only the visible texts go through repairText.
        const juce::ParameterID id { spec.id, 1 };
        const auto name = repairText (spec.label);

        switch (spec.kind)
        {
            case ParamKind::Float:
            {
                // The text function captures the spec by value because the parameter keeps it
                // after this loop has ended.
                auto attributes = juce::AudioParameterFloatAttributes()
                                      .withLabel (repairText (spec.unit))
                                      .withStringFromValueFunction ([] (float v, int) { return valueToText (v); })
                                      .withValueFromStringFunction ([spec] (const juce::String& t) { return textToValue (spec, t); });
                layout.add (std::make_unique<juce::AudioParameterFloat> (id, name, rangeOf (spec), spec.def, attributes));
                break;
            }
            case ParamKind::Choice:
            {
                juce::StringArray names;
                for (auto& choice : spec.choices) names.add (repairText (choice));
                // For a choice the default is an index, cut down to a whole number.
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, name, names, (int) spec.def));
                break;
            }
            case ParamKind::Toggle: layout.add (std::make_unique<juce::AudioParameterBool> (id, name, spec.def > 0.5f)); break;
        }
    }
    return layout;
}

}   // namespace vt
