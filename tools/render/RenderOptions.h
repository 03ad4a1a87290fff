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

// One setting change at a moment of the input, as typed: from --at TIME:ID=VALUE or a line
// "TIME ID VALUE" of an automation file. TIME is in samples, or with s or ms.
struct AutomationText
{
    juce::String time;
    juce::String id;
    juce::String value;
    juce::String origin;   // how messages name it: "--at 1s:threshold=-30", "'moves.txt' line 3"
};

struct RenderOptions
{
    juce::File input;   // none: render the built-in demo take; the first of `inputs`
    std::vector<juce::File> inputs;
    juce::File output;         // none: chosen from the input's name
    juce::File outputFolder;   // -d: every input's output goes here under the input's name
    int jobs = 0;              // files rendered at once; 0: as many as the machine has cores
    juce::File key;            // none: the engine's key is its own input
    std::vector<AutomationText> automation;
    juce::String formatText;   // --format; empty: from the output's extension
    juce::File plot;           // none: no picture
    juce::File demoFolder;     // where the demo's files go; none: the current folder
    EngineMode mode = EngineMode::lite;
    std::vector<SettingText> settings;   // in the order given; a later one wins
    int blockSize = 512;
    bool alignLatency = false;
    int bitsPerSample = 0;   // 16, 24 or 32 (floating point); 0: the format's default
    double demoRate = 48000.0;
    bool demoRateGiven = false;
    bool force = false;   // the demo may replace its files already there
    bool quiet = false;
    bool showHelp = false;
    bool showVersion = false;
    bool listSettings = false;

    bool isDemo() const { return input == juce::File(); }
    bool isBatch() const { return outputFolder != juce::File(); }
};

// Reads the arguments after the program name; throws UsageError with a one-line reason.
RenderOptions parseOptions (const juce::StringArray& args, const juce::File& workingDirectory);

juce::String usageText();

// The lines "TIME ID VALUE" of an automation file ('#' starts a comment). Throws FileError
// when it cannot be read, UsageError for a line that is not of that form.
std::vector<AutomationText> readAutomationFile (const juce::File& file);

// A TIME as a sample position at `sampleRate`; throws UsageError naming `origin`.
juce::int64 automationSample (const juce::String& time, double sampleRate, const juce::String& origin);

}   // namespace vt::render
