#pragma once

#include "AudioFiles.h"
#include "OutputFormat.h"
#include "PlotTrace.h"
#include "RenderOptions.h"
#include "RenderSession.h"
#include "VtParams.h"

#include <functional>
#include <memory>
#include <vector>

namespace vt::render
{

// The parameter list of a mode: the shell's four, or the whole engine's.
std::vector<vt::ParamSpec> specsFor (EngineMode mode);

// Position of `id` in `specs`, -1 if absent.
int indexOf (const std::vector<vt::ParamSpec>& specs, const juce::String& id);

// What every file of a run shares: the engine, its settings and their moves, the key, the
// output's format.
struct RenderPlan
{
    std::vector<vt::ParamSpec> specs;
    std::vector<float> settings;
    EngineMode mode = EngineMode::lite;
    OutputFormat format;
    int blockSize = 512;
    bool alignLatency = false;
    juce::File key;
    std::vector<AutomationText> automation;
};

// Reads the settings and the automation's values (limited ones noted) and checks them
// against the key: a key turns ext on, and ext on without a key is refused. Throws
// UsageError.
RenderPlan makePlan (const RenderOptions& options, const OutputFormat& format, juce::StringArray& notes);

// One input opened with its key and its automation at its own rate, ready to render.
struct PreparedInput
{
    OpenedAudio opened;
    OpenedAudio key;
    std::unique_ptr<SampleSource> source, keySource;
    double sampleRate = 48000.0;
    juce::String description;
    std::vector<SettingChange> automation;
    juce::StringArray warnings, notes;
};

// Opens `input` and completes it. Throws FileError.
PreparedInput prepareInput (const RenderPlan& plan, const juce::File& input);

// Opens the key and reads the automation for a source already in `in`; `inputName` is how
// messages name the input.
void completeInput (const RenderPlan& plan, PreparedInput& in, const juce::String& inputName);

RenderJob jobFor (const RenderPlan& plan, const PreparedInput& in, bool traceGain);

// Renders into `output` through a hidden file put in place once complete; returns the latency.
int renderInto (const juce::File& output, PreparedInput& in, const RenderJob& job, PlotTrace* trace,
                const std::function<void (double)>& progress, const OutputFormat& format);

// "engine: ..." as the summary names it.
juce::String engineText (const RenderPlan& plan);

// The warning for float samples that were not numbers and for frames that could not be
// decoded, empty when there were none.
juce::String nonFiniteWarning (const PreparedInput& in, const juce::File& input);

}   // namespace vt::render
