/*
 * Builds the golden text by plain string concatenation and compares two such texts after parsing
 * them with JUCE. goldenText writes the constants, settings tables, signals and cases in a fixed
 * order. Its numbers pass through number, which picks the printed form, and its sample arrays
 * through list. compareGolden parses both texts, then compareVar walks the two trees together and
 * appends each mismatch, with its path, to one shared list. An empty list means the texts agree.
 */
#include "GoldenJson.h"
#include "GateLiteMapping.h"
#include "GateSpecs.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace golden
{

namespace
{
// Prints whole values without a point or exponent, so 48000.0 becomes 48000, and other values with
// up to `digits` significant digits, so 0.25 stays 0.25.
std::string number (double v, int digits)
{
    // The 1e9 bound keeps the cast well inside long long; larger whole numbers take the %g path
    // below.
    if (std::isfinite (v) && v == std::floor (v) && std::abs (v) < 1e9) return std::to_string ((long long) v);
    // Room for the longest result asked for here: 17 digits with sign, point and a three-digit
    // exponent come to 24 characters.
    char text[40];
    std::snprintf (text, sizeof text, "%.*g", digits, v);
    return text;
}

// A setting as the script frame declares it: the mode by name, switches as booleans,
// numbers exactly as the engine holds them (a float, printed so it reads back the same).
std::string settingValue (int index, float v)
{
    // The mode is rounded and then clamped before it indexes the names: 1.0 gives "expander", and
    // 2.7 rounds to 3 and is held at 2, "duck".
    if (index == gate::mode)
    {
        static const char* names[] = { "\"gate\"", "\"expander\"", "\"duck\"" };
        return names[std::min (std::max ((int) std::lround (v), 0), 2)];
    }
    if (index == gate::ext || index == gate::listen || index == gate::bypass) return v > 0.5f ? "true" : "false";
    return number ((double) v, 17);
}

// Writes settings as an object keyed by their ids. With `all` given, every element is written by
// position and `values` is ignored; with null, only the listed pairs are written, in their own
// order. Indices go straight into the specs table, so they must be valid engine indices.
std::string stateObject (const Values& values, const std::vector<float>* all)
{
    const auto specs = gate::gateSpecs();
    std::string s = "{";
    auto add = [&] (int index, float v) {
        // The opening brace is already one character, so a longer string means a member precedes
        // this one.
        if (s.size() > 1) s += ", ";
        s += "\"" + specs[(size_t) index].id.toStdString() + "\": " + settingValue (index, v);
    };
    if (all != nullptr)
        for (size_t i = 0; i < all->size(); ++i) add ((int) i, (*all)[i]);
    else
        for (const auto& [index, v] : values) add (index, v);
    return s + "}";
}

// Calls get with 0 to count - 1 in order and joins the results as a JSON array; a count of zero
// gives [].
template <typename Get>
std::string list (size_t count, Get get, int digits)
{
    std::string s = "[";
    for (size_t i = 0; i < count; ++i) s += (i > 0 ? "," : "") + number (get (i), digits);
    return s + "]";
}

// One sum per full window of meterEvery samples. The integer division leaves out an unfinished
// tail; at the present length, 20480 / 1024 gives 20 sums.
std::string magnitudeSums (const std::vector<float>& x)
{
    return list (
        x.size() / meterEvery,
        [&] (size_t b) {
            double sum = 0.0;
            for (size_t i = b * meterEvery; i < (b + 1) * meterEvery; ++i) sum += std::abs ((double) x[i]);
            return sum;
        },
        10);
}

// The count rounds up so that sample 0 and a last partial stride are included: (20480 + 996) / 997
// gives 21 samples, the last at index 19940, still inside the signal. Nine digits are enough to
// identify a float.
std::string keptSamples (const std::vector<float>& x)
{
    return list ((x.size() + sampleStride - 1) / sampleStride, [&] (size_t k) { return (double) x[k * sampleStride]; }, 9);
}

std::string checkSamples (const Stereo& s) { return "{\"left\": " + keptSamples (s.left) + ", \"right\": " + keptSamples (s.right) + "}"; }

// JUCE's JSON writer adds the surrounding quotes and escapes special characters, so callers must
// not add quotes of their own.
std::string quoted (const juce::String& text) { return juce::JSON::toString (juce::var (text)).toStdString(); }

// The engine's settings table as the host and the script frame meet it: one row per setting
// with its kind, range, default, unit, travel and choices, so the script tables are held to
// the C++ one instead of being typed twice by hand.
std::string settingsTable()
{
    // Both name lists are indexed by the integer value of an enum, so their order must follow the
    // enumerators.
    static const char* kinds[] = { "float", "choice", "toggle" };
    static const char* styles[] = { "auto", "linear", "log", "time", "decibel" };
    std::string s = "[";
    for (const auto& spec : gate::gateSpecs())
    {
        s += s.size() > 1 ? ",\n  " : "";
        s += "{\"id\": " + quoted (spec.id) + ", \"kind\": \"" + kinds[(int) spec.kind] + "\", \"min\": " + number ((double) spec.min, 9)
             + ", \"max\": " + number ((double) spec.max, 9) + ", \"def\": " + number ((double) spec.def, 9)
             + ", \"unit\": " + quoted (spec.unit) + ", \"style\": \"" + styles[(int) vt::styleOf (spec)] + "\", \"choices\": [";
        for (int i = 0; i < spec.choices.size(); ++i) s += (i > 0 ? ", " : "") + quoted (spec.choices[i]);
        s += "]}";
    }
    return s + "]";
}

// The Lite edition's mapping: which settings it shows, in host order, and the values at which
// it holds all the others (the face's fixed table must agree).
std::string liteTable()
{
    const auto specs = gate::gateSpecs();
    const auto mapping = gate::makeLiteMapping();
    std::string shown = "[";
    for (const auto& route : mapping.routes)
    {
        // A route is a function: the setting it writes is the one an unlikely value lands in.
        auto full = mapping.base;
        // Each route starts from a fresh copy of the base, so an earlier route's write can't show
        // up as this one's. Comparing with the base then finds the index the route wrote.
        route.write (12345.0f, full.data());
        for (size_t i = 0; i < full.size(); ++i)
            if (std::abs (full[i] - mapping.base[i]) > 0.5f) shown += (shown.size() > 1 ? ", " : "") + quoted (specs[i].id);
    }
    // The held object is written from the whole base array, so it carries the shown settings too,
    // at their base values.
    return "{\"shown\": " + shown + "], \"held\": " + stateObject ({}, &mapping.base) + "}";
}

// Compares expected e with actual a and recurses into arrays and objects, extending the path as it
// goes, for example golden.cases[2].sums.left[5]. The kind of value is settled in order: array,
// object, string or boolean, and lastly number.
void compareVar (const juce::var& e, const juce::var& a, const std::string& path, double tol, std::vector<std::string>& out, int most)
{
    if ((int) out.size() >= most) return;
    auto differ = [&] (const std::string& what) { out.push_back (path + ": " + what); };
    if (e.isArray() || a.isArray())
    {
        // Lengths must agree before the elements are paired. A mismatch is reported once and the
        // elements are left uncompared, since they may no longer line up.
        if (! e.isArray() || ! a.isArray() || e.size() != a.size())
            return differ ("array length " + std::to_string (a.size()) + ", expected " + std::to_string (e.size()));
        for (int i = 0; i < e.size(); ++i) compareVar (e[i], a[i], path + "[" + std::to_string (i) + "]", tol, out, most);
        return;
    }
    if (auto* eo = e.getDynamicObject())
    {
        // Two passes are needed: the first reports expected names that the actual object lacks,
        // the second compares values under the names it does have.
        auto* ao = a.getDynamicObject();
        if (ao == nullptr) return differ ("not an object");
        for (const auto& p : eo->getProperties())
            if (! ao->hasProperty (p.name)) differ ("missing " + p.name.toString().toStdString());
        for (const auto& p : ao->getProperties())
            compareVar (eo->getProperty (p.name), p.value, path + "." + p.name.toString().toStdString(), tol, out, most);
        return;
    }
    if (e.isString() || a.isString() || e.isBool() || a.isBool())
    {
        // The type is checked beside the text because JUCE turns a boolean into "1" or "0", which
        // would otherwise match a string with the same characters.
        if (e.toString() != a.toString() || e.isBool() != a.isBool())
            differ (a.toString().toStdString() + ", expected " + e.toString().toStdString());
        return;
    }
    const double x = e, y = a;
    // With tol 1e-6, an expected 250 may be off by 0.00025 and an expected 0.01 by 0.000001. The
    // negated <= makes a NaN on either side count as a difference, because comparisons with NaN
    // are false.
    if (! (std::abs (x - y) <= tol * std::max (1.0, std::abs (x)))) differ (number (y, 12) + ", expected " + number (x, 12));
}
}   // namespace

// Cases and rendered are paired by index, so they must have the same order and length. The signal
// pointers are only read during the call and must not be null. Case and signal names go in
// unescaped, so they must hold no quotes or backslashes.
std::string goldenText (const std::vector<Case>& cases, const std::vector<Rendered>& rendered,
                        const std::vector<std::pair<std::string, const Stereo*>>& signals)
{
    std::string s = "{\n";
    s += "\"about\": \"The gate engine's output on a table of cases, made by tests/golden (vt_gate_golden; "
         "VT_GOLDEN_UPDATE=1 rewrites it). sums: the output's sum of magnitudes per meterEvery samples; "
         "samples: every sampleStride-th output sample; meters: one row of meterKeys per meterEvery samples; "
         "settings: the engine's settings table and lite: the Lite edition's shown and held settings, which the script tables are held "
         "to.\",\n";
    // These constants are part of the compared text, so changing one shows up as a difference
    // under its own name.
    s += "\"rate\": " + number (rate, 9) + ", \"block\": " + std::to_string (blockSize) + ", \"length\": " + std::to_string (length)
         + ", \"meterEvery\": " + std::to_string (meterEvery) + ", \"sampleStride\": " + std::to_string (sampleStride) + ",\n";
    s += "\"meterKeys\": [";
    for (size_t k = 0; k < meterKeys.size(); ++k) s += std::string (k > 0 ? ", " : "") + "\"" + meterKeys[k] + "\"";
    s += "],\n";
    s += "\"takeFrom\": " + std::to_string (takeFrom) + ",\n";
    s += "\"settings\": " + settingsTable() + ",\n";
    s += "\"lite\": " + liteTable() + ",\n";
    s += "\"signals\": {";
    for (size_t i = 0; i < signals.size(); ++i)
        s += std::string (i > 0 ? ",\n  \"" : "\"") + signals[i].first + "\": " + checkSamples (*signals[i].second);
    s += "},\n";
    s += "\"cases\": [\n";
    for (size_t c = 0; c < cases.size(); ++c)
    {
        const auto& k = cases[c];
        const auto& r = rendered[c];
        s += "{\"name\": \"" + k.name + "\", \"main\": \"" + (k.onTake ? "take" : "steps")
             + "\", \"key\": " + (k.keyBurst ? "\"keyBurst\"" : "null") + ",\n";
        // The state lists every setting after the case's values were laid over the defaults, while
        // each change below lists just the settings it moves.
        s += " \"state\": " + stateObject ({}, &r.settings) + ",\n";
        s += " \"changes\": [";
        for (size_t i = 0; i < k.changes.size(); ++i)
            s += std::string (i > 0 ? ", " : "") + "{\"block\": " + std::to_string (k.changes[i].block)
                 + ", \"state\": " + stateObject (k.changes[i].values, nullptr) + "}";
        s += "],\n";
        s += " \"sums\": {\"left\": " + magnitudeSums (r.out.left) + ",\n   \"right\": " + magnitudeSums (r.out.right) + "},\n";
        s += " \"samples\": {\"left\": " + keptSamples (r.out.left) + ",\n   \"right\": " + keptSamples (r.out.right) + "},\n";
        s += " \"meters\": [";
        for (size_t m = 0; m < r.meters.size(); ++m)
        {
            s += m > 0 ? ",\n   [" : "[";
            for (size_t i = 0; i < meterKeys.size(); ++i) s += (i > 0 ? "," : "") + number (r.meters[m][i], 6);
            s += "]";
        }
        s += "]}";
        s += c + 1 < cases.size() ? ",\n" : "\n";
    }
    s += "]}\n";
    return s;
}

// A text that fails to parse ends the comparison with that single message; the expected text is
// tried first.
std::vector<std::string> compareGolden (const std::string& expected, const std::string& actual, double tol, int most)
{
    std::vector<std::string> out;
    juce::var e, a;
    if (juce::JSON::parse (juce::String::fromUTF8 (expected.data(), (int) expected.size()), e).failed())
        return { "the golden file is not JSON" };
    if (juce::JSON::parse (juce::String::fromUTF8 (actual.data(), (int) actual.size()), a).failed())
        return { "the rendered text is not JSON" };
    compareVar (e, a, "golden", tol, out, most);
    return out;
}

}   // namespace golden
