/*
 * Turns typed setting text into the floats the engine takes, and such floats back into words,
 * according to the parameter's kind. resolveSettings starts from the defaults and overwrites the
 * slot of each given id through readSetting, which picks the toggle, choice or float reader. These
 * throw UsageError on text they refuse and flag a number that had to be limited; the flag becomes
 * a note worded by describeValue. Values stay in the order of the specs throughout.
 */
#include "SettingValues.h"
#include "RenderErrors.h"

#include <limits>

namespace vt::render
{
namespace
{
// Being noreturn lets the readers end on this call without returning a value.
[[noreturn]] void unreadable (const vt::ParamSpec& spec, const juce::String& text, const juce::String& why)
{
    throw UsageError (("cannot read '" + text + "' as a value for " + spec.id + ": " + why).toStdString());
}

// A suffix the plug-in's text rule turns into a scale (or leaves alone because it is the unit).
bool suffixIsUnderstood (const juce::String& suffix, const juce::String& unit)
{
    if (suffix.isEmpty() || suffix == unit) return true;
    // For a unit of hz, "k", "khz" and "k hz" pass, but "kx" does not. Both strings arrive trimmed
    // and in lower case.
    if (suffix.startsWith ("k"))
    {
        const auto rest = suffix.substring (1).trim();
        return rest.isEmpty() || rest == unit;
    }
    if (unit == "ms") return suffix == "s" || suffix.startsWith ("sec");
    if (unit == "s") return suffix.startsWith ("ms");
    return false;
}

SettingValue readFloat (const vt::ParamSpec& spec, const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    // "-26 dB" splits into "-26 " and "db". The comma is in the set so that "3,5" gets its own
    // message below instead of one about a suffix.
    const auto numberPart = t.initialSectionContainingOnly ("+-0123456789., ");
    if (! numberPart.containsAnyOf ("0123456789")) unreadable (spec, text, "no number");
    if (numberPart.containsChar (',')) unreadable (spec, text, "write decimals with a point");

    auto suffix = t.substring (numberPart.length()).trim();
    // "1e-3" leaves "e-3" here, which is cleared. The length test refuses a lone "e", whose empty
    // rest would also count as digits only.
    if (suffix.startsWith ("e") && suffix.substring (1).trimCharactersAtStart ("+-").containsOnly ("0123456789") && suffix.length() > 1)
        suffix = {};   // an exponent: part of the number
    if (! suffixIsUnderstood (suffix, spec.unit.trim().toLowerCase()))
        unreadable (spec, text,
                    spec.unit.isEmpty() ? juce::String ("unexpected '" + suffix + "'")
                                        : "unexpected '" + suffix + "' (the unit is " + spec.unit + ")");

    const float v = vt::textToValue (spec, text);
    // The same text read against an unbounded copy shows whether the range moved it.
    auto unbounded = spec;
    unbounded.min = -std::numeric_limits<float>::max();
    unbounded.max = std::numeric_limits<float>::max();
    unbounded.style = vt::ParamStyle::Linear;
    // If the range ends at 0, "6" reads as 0 here and as 6 without bounds, so it is flagged as
    // limited.
    const bool limited = vt::textToValue (unbounded, text) != v;
    return { v, limited };
}

SettingValue readToggle (const vt::ParamSpec& spec, const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    if (t == "on" || t == "1" || t == "true" || t == "yes") return { 1.0f, false };
    if (t == "off" || t == "0" || t == "false" || t == "no") return { 0.0f, false };
    unreadable (spec, text, "use on or off");
}

SettingValue readChoice (const vt::ParamSpec& spec, const juce::String& text)
{
    const auto t = text.trim();
    // Names go first, so a choice whose name is a number is found by that name before the text is
    // tried as an index.
    for (int i = 0; i < spec.choices.size(); ++i)
        if (spec.choices[i].equalsIgnoreCase (t)) return { (float) i, false };

    // Nine digits fit in an int, so the conversion cannot overflow; a sign is refused as it is no
    // digit.
    if (t.isNotEmpty() && t.containsOnly ("0123456789") && t.length() <= 9)
    {
        const int last = std::max (spec.choices.size() - 1, 0);
        const int index = t.getIntValue();
        // Indices count from 0: with three choices, "5" gives 2 and is flagged as limited.
        return { (float) std::min (index, last), index > last };
    }
    unreadable (spec, text, "choose one of " + spec.choices.joinIntoString (", ") + " (or its index)");
}
}   // namespace

SettingValue readSetting (const vt::ParamSpec& spec, const juce::String& text)
{
    switch (spec.kind)
    {
        case vt::ParamKind::Toggle: return readToggle (spec, text);
        case vt::ParamKind::Choice: return readChoice (spec, text);
        case vt::ParamKind::Float: break;
    }
    return readFloat (spec, text);
}

std::vector<float> resolveSettings (const std::vector<vt::ParamSpec>& specs, const std::vector<SettingText>& given,
                                    juce::StringArray& notes)
{
    std::vector<float> values;
    for (const auto& spec : specs) values.push_back (spec.def);

    // An id given twice keeps its last value, though a note from the earlier one stays.
    for (const auto& setting : given)
    {
        auto found = std::find_if (specs.begin(), specs.end(), [&] (const auto& s) { return s.id == setting.id; });
        if (found == specs.end())
        {
            juce::StringArray ids;
            for (const auto& s : specs) ids.add (s.id);
            throw UsageError (("unknown setting '" + setting.id + "'; the settings are " + ids.joinIntoString (", ")).toStdString());
        }
        const auto read = readSetting (*found, setting.text);
        // The spec's position in specs is also its slot in values.
        values[(size_t) std::distance (specs.begin(), found)] = read.value;
        if (read.limited) notes.add (found->id + " '" + setting.text.trim() + "' limited to " + describeValue (*found, read.value));
    }
    return values;
}

juce::String describeValue (const vt::ParamSpec& spec, float value)
{
    switch (spec.kind)
    {
        case vt::ParamKind::Toggle: return value > 0.5f ? "on" : "off";
        // The fraction is cut off and the index held inside the list, so 1.9 names the second
        // choice.
        case vt::ParamKind::Choice: return spec.choices[juce::jlimit (0, spec.choices.size() - 1, (int) value)];
        case vt::ParamKind::Float: break;
    }
    // The trim removes the space left over when there is no unit.
    return (vt::valueToText (value) + " " + spec.unit).trim();
}

}   // namespace vt::render
