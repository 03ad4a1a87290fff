#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vt::render
{

enum class EngineMode
{
    lite,   // the plug-in itself: the shell with its four host parameters
    full    // the whole gate engine, every setting reachable by id
};

// One setting as typed, read later against the chosen engine's parameter list.
struct SettingText
{
    juce::String id;
    juce::String text;
};

struct RenderOptions
{
    juce::File input;            // none: render the built-in demo take
    juce::File output;           // none: chosen from the input's name
    juce::File plot;             // none: no picture
    juce::File demoFolder;       // where the demo's files go; none: the current folder
    EngineMode mode = EngineMode::lite;
    std::vector<SettingText> settings;   // in the order given; a later one wins
    int blockSize = 512;
    bool alignLatency = false;
    int bitsPerSample = 32;      // 32 is floating point, 24 is integer
    double demoRate = 48000.0;
    bool demoRateGiven = false;
    bool force = false;          // the demo may replace its files already there
    bool quiet = false;
    bool showHelp = false;
    bool showVersion = false;
    bool listSettings = false;

    bool isDemo() const { return input == juce::File(); }
};

// Reads the arguments after the program name; throws UsageError with a one-line reason.
RenderOptions parseOptions (const juce::StringArray& args, const juce::File& workingDirectory);

juce::String usageText();

} // namespace vt::render
