/*
 * Pins down how parameter specs become ranges, text and host parameters, and how text bytes are
 * checked and repaired. Most tests are tables: each row gives an input and the expected result,
 * and a loop runs the function under test on it, printing the row's value on failure. The range
 * and text tests look up real gate specs by id, so their numbers depend on that list's limits and
 * defaults. One test builds a whole shell processor to see the same rules arrive at the host's
 * parameters.
 */
#include "GateSpecs.h"
#include "ShellProcessor.h"
#include "VtParams.h"

#include <gtest/gtest.h>

using namespace vt;

namespace
{
// Returns a copy of the spec; an unknown id throws, so a mistyped table row fails instead of
// testing something else.
ParamSpec gateSpec (const char* id)
{
    for (auto& spec : gate::gateSpecs())
        if (spec.id == id) return spec;
    throw std::runtime_error ("no such spec");
}
}   // namespace

// The position in this list is the index into the settings array, so moving an entry without its
// enum value would feed the engine the wrong setting.
TEST (ParamModel, GateListHasEighteenSettingsInEngineOrder)
{
    const char* ids[] = { "threshold", "range", "attack", "hold",  "release", "hyst", "mix", "out",    "ratio",
                          "knee",      "look",  "keyhp",  "keylp", "link",    "mode", "ext", "listen", "bypass" };
    auto specs = gate::gateSpecs();
    // Must stop the test on a mismatch, since the loop below indexes ids by the size of specs.
    ASSERT_EQ (specs.size(), std::size (ids));
    for (size_t i = 0; i < specs.size(); ++i) EXPECT_EQ (specs[i].id, ids[i]);

    const auto& mode = specs[gate::mode];
    EXPECT_EQ (mode.kind, ParamKind::Choice);
    EXPECT_EQ (mode.choices, juce::StringArray ({ "Gate", "Expander", "Duck" }));
    // A choice is stored as its index, so three choices run from 0 to 2.
    EXPECT_EQ (mode.max, 2.0f);
    EXPECT_EQ (specs[gate::bypass].kind, ParamKind::Toggle);
}

TEST (ParamModel, StyleFollowsUnitAndFallsBackToLinear)
{
    struct Case
    {
        ParamSpec spec;
        ParamStyle expected;
    };
    // Works on its own copy and sets an explicit style, to show that the range can still overrule
    // it.
    auto withStyle = [] (ParamSpec s, ParamStyle style) {
        s.style = style;
        return s;
    };
    // The numbers are minimum, maximum and default. The unit is matched with surrounding spaces
    // ignored, as the \" kHz \" row shows.
    const Case cases[] = {
        { floatSpec ("a", "A", 20, 20000, 20, "Hz"), ParamStyle::Log },
        { floatSpec ("a", "A", 1, 20, 1, " kHz "), ParamStyle::Log },
        { floatSpec ("a", "A", 1, 100, 1, "ms"), ParamStyle::Time },
        { floatSpec ("a", "A", 1, 100, 1, "sec"), ParamStyle::Time },
        { floatSpec ("a", "A", -60, 0, 0, "dB"), ParamStyle::Decibel },
        { floatSpec ("a", "A", 0, 100, 0, "%"), ParamStyle::Linear },
        { withStyle (floatSpec ("a", "A", 0, 100, 0, "Hz"), ParamStyle::Log), ParamStyle::Linear },   // Log needs min > 0
        { withStyle (floatSpec ("a", "A", 5, 5, 5, "ms"), ParamStyle::Time), ParamStyle::Linear },    // empty range
        { choiceSpec ("a", "A", { "x", "y" }), ParamStyle::Linear },
        { toggleSpec ("a", "A"), ParamStyle::Linear },
    };
    for (auto& c : cases) EXPECT_EQ (styleOf (c.spec), c.expected) << c.spec.unit;
}

TEST (ParamModel, RangesMapAsDesigned)
{
    struct Case
    {
        const char* id;
        float normalised;
        float plain;
    };
    // Release is logarithmic, so its middle is the geometric mean: sqrt (5 * 4000) = 141.42. Look
    // follows a square law up to 10 ms: 10 * 0.5 * 0.5 = 2.5. Threshold and range are linear, so
    // -80 to 0 dB has its middle at -40.
    const Case cases[] = {
        { "release", 0.5f, 141.4214f }, { "release", 0.0f, 5.0f }, { "release", 1.0f, 4000.0f },
        { "look", 0.5f, 2.5f },         { "look", 0.0f, 0.0f },    { "threshold", 0.5f, -40.0f },
        { "range", 0.5f, 40.0f },       { "keyhp", 0.0f, 20.0f },  { "keyhp", 1.0f, 8000.0f },
    };
    for (auto& c : cases)
    {
        const auto range = rangeOf (gateSpec (c.id));
        EXPECT_NEAR (range.convertFrom0to1 (c.normalised), c.plain, 1e-3f) << c.id;
        EXPECT_NEAR (range.convertTo0to1 (c.plain), c.normalised, 1e-4f) << c.id;
    }
    // The inverse of the log law at the default: ln (180 / 5) / ln (4000 / 5) is about 0.536.
    EXPECT_NEAR (rangeOf (gateSpec ("release")).convertTo0to1 (180.0f), std::log (36.0f) / std::log (800.0f), 1e-5f);
    EXPECT_NEAR (rangeOf (gateSpec ("look")).convertTo0to1 (2.0f), std::sqrt (0.2f), 1e-5f);

    // Out-of-range and unusable values stay inside the range.
    const auto release = rangeOf (gateSpec ("release"));
    EXPECT_EQ (release.convertFrom0to1 (2.0f), 4000.0f);
    // NaN lands on the minimum, not on the default of 180.
    EXPECT_EQ (release.convertFrom0to1 (std::nanf ("")), 5.0f);
    EXPECT_EQ (release.convertTo0to1 (1e9f), 1.0f);
    EXPECT_EQ (release.snapToLegalValue (-3.0f), 5.0f);
}

TEST (ParamModel, TextToValue)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    // A seconds unit or a k multiplies by 1000, and the result is then clamped to the range. Text
    // without a usable number counts as 0 before the clamp, which gives 0 for threshold but 5 for
    // release. A comma ends the number, so \"-12,5\" reads as -12.
    const Case cases[] = {
        { "release", "2 s", 2000 }, { "release", "2sec", 2000 },   { "release", "2 seconds", 2000 }, { "release", "1.5k", 1500 },
        { "release", "0.5", 5 },    { "release", "9000", 4000 },   { "release", " 250 ms ", 250 },   { "threshold", "-100 dB", -80 },
        { "threshold", "abc", 0 },  { "threshold", "-12,5", -12 }, { "threshold", "-6.5", -6.5f },   { "range", "inf", 80 },
        { "range", "-inf", 0 },     { "threshold", "nan", 0 },     { "release", "NaN", 5 },          { "release", "", 5 },
    };
    for (auto& c : cases)
    {
        const float v = textToValue (gateSpec (c.id), c.text);
        EXPECT_TRUE (std::isfinite (v)) << c.text;
        EXPECT_FLOAT_EQ (v, c.expected) << c.id << " '" << c.text << "'";
    }
}

TEST (ParamModel, ValueToText)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // The size before rounding picks the decimals: two below 10, one below 100, none from there
    // on. So 99.96 keeps one decimal and shows as \"100.0\". Ties go to the even number: 150.5
    // gives 150 and 151.5 gives 152.
    const Case cases[] = {
        { 99.96f, "100.0" }, { 9.996f, "10.00" }, { 150.5f, "150" }, { 151.5f, "152" },   { -26.0f, "-26.0" },
        { 40.0f, "40.0" },   { 0.1f, "0.10" },    { 5.0f, "5.00" },  { 4000.0f, "4000" }, { -100.0f, "-100" },
    };
    for (auto& c : cases) EXPECT_EQ (valueToText (c.value), c.text) << c.value;
}

TEST (ParamModel, HostParametersCarryTheRules)
{
    auto all = gate::gateSpecs();
    ShellProcessor shell ([&] {
        auto config = makeShellConfig();
        config.params = all;   // every kind of spec at once
        return config;
    });

    auto* release = shell.apvts.getParameter ("release");
    ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (release), nullptr);
    EXPECT_EQ (release->getName (100), "RELEASE");
    EXPECT_EQ (release->getLabel(), "ms");
    EXPECT_EQ (release->getText (release->getDefaultValue(), 0), "180");
    // The host gets the normalised value: \"2 s\" is read as 2000 ms and then mapped to 0..1.
    EXPECT_NEAR (release->getValueForText ("2 s"), release->convertTo0to1 (2000.0f), 1e-6f);

    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (shell.apvts.getParameter ("mode"));
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Gate", "Expander", "Duck" }));
    EXPECT_EQ (mode->getIndex(), 0);

    auto* ext = dynamic_cast<juce::AudioParameterBool*> (shell.apvts.getParameter ("ext"));
    ASSERT_NE (ext, nullptr);
    EXPECT_FALSE (ext->get());
    // One host parameter per spec and no extra ones.
    EXPECT_EQ (shell.getParameters().size(), (int) all.size());
}

TEST (TextRepair, UndoesDoubleEncodingAndLeavesTheRestAlone)
{
    const auto e = juce::String::fromUTF8 ("\xc3\xa9");   // é
    // The two UTF-8 bytes of é, each turned into a character of its own, as happens when UTF-8 is
    // read as Latin-1.
    const auto doubled = juce::String::charToString (0xC3) + juce::String::charToString (0xA9);
    EXPECT_EQ (repairText (doubled), e);
    EXPECT_EQ (repairText ("KEY HIGH-PASS"), "KEY HIGH-PASS");
    EXPECT_EQ (repairText (e), e);                                    // é alone is not UTF-8 bytes
    const auto latinPair = juce::String::charToString (0xC3) + "A";   // 'ÃA' is real text
    EXPECT_EQ (repairText (latinPair), latinPair);
    // U+20AC does not fit in one byte, so this text cannot be misread UTF-8 bytes and stays as it
    // is.
    const auto wide = juce::String::charToString (0x20AC) + juce::String::charToString (0xC3);
    EXPECT_EQ (repairText (wide), wide);
}

TEST (TextRepair, Utf8Boundaries)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        bool valid;
    };
    // The rows sit on both sides of each limit: C1 BF and E0 9F BF are overlong forms, ED A0 80 is
    // the first surrogate, and F4 90 80 80 is one past U+10FFFF. A zero byte ends the check, so
    // the FF after it does not count, but a zero inside a sequence leaves that sequence
    // incomplete.
    const Case cases[] = {
        { { 0x41 }, true },
        { { 0xC2, 0x80 }, true },
        { { 0xC1, 0xBF }, false },
        { { 0xDF, 0xBF }, true },
        { { 0xE0, 0xA0, 0x80 }, true },
        { { 0xE0, 0x9F, 0xBF }, false },
        { { 0xED, 0x9F, 0xBF }, true },
        { { 0xED, 0xA0, 0x80 }, false },
        { { 0xED, 0xBF, 0xBF }, false },
        { { 0xEE, 0x80, 0x80 }, true },
        { { 0xEF, 0xBF, 0xBF }, true },
        { { 0xF0, 0x90, 0x80, 0x80 }, true },
        { { 0xF0, 0x8F, 0xBF, 0xBF }, false },
        { { 0xF4, 0x8F, 0xBF, 0xBF }, true },
        { { 0xF4, 0x90, 0x80, 0x80 }, false },
        { { 0xF5, 0x80, 0x80, 0x80 }, false },
        { { 0x80 }, false },
        { { 0xE2, 0x82 }, false },
        { { 0xC3, 0x41 }, false },
        { { 0x41, 0x00, 0xFF }, true },
        { { 0xC3, 0x00 }, false },
    };
    for (auto& c : cases)
        EXPECT_EQ (isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid)
            << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());

    const unsigned char cut[] = { 0x41, 0xFF };
    EXPECT_TRUE (isValidUtf8 (cut, 1));   // only the given length is read
}

TEST (TextRepair, DecodesOnlyValidUtf8)
{
    EXPECT_EQ (decodeUtf8 ("plain", 5), "plain");
    EXPECT_EQ (decodeUtf8 ("\xc3\xa9t\xc3\xa9", 5), juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
    EXPECT_EQ (decodeUtf8 ("ab\0cd", 5), "ab");   // a zero byte ends the text
    // The literal is split because a hex escape takes every hex digit that follows, and b is one.
    // Each unusable byte becomes its own U+FFFD, so the cut-off E2 82 gives two.
    const auto replaced = decodeUtf8 (
        "a\xff\xff"
        "b\xe2\x82",
        6);
    EXPECT_EQ (replaced, juce::String::fromUTF8 ("a\xef\xbf\xbd\xef\xbf\xbd"
                                                 "b\xef\xbf\xbd\xef\xbf\xbd"));
}
