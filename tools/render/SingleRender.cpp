#include "SingleRender.h"
#include "AudioFiles.h"
#include "FileRender.h"
#include "NoisyDrumTake.h"
#include "ProgressBar.h"
#include "RenderErrors.h"
#include "RenderPlot.h"

#include <iostream>
#include <optional>

namespace vt::render
{
namespace
{
juce::String channelsText (int n) { return n == 1 ? "mono" : "stereo"; }

// The demo names its files itself: one already there is someone's own, replaced only when
// the user said so.
void requireAbsentUnlessForced (const juce::File& f, bool force)
{
    if (! force && (f.exists() || f.isSymbolicLink()))
        throw UsageError (("'" + f.getFullPathName()
                           + "' is already there and the demo would replace it;"
                             " --force lets it")
                              .toStdString());
}

void requireDistinct (const juce::File& a, const juce::File& b, const char* why)
{
    if (a != juce::File() && b != juce::File() && isSameFile (a, b))
        throw UsageError ((juce::String (why) + ": '" + a.getFullPathName() + "'").toStdString());
}

void requirePng (const juce::File& f)
{
    if (! f.hasFileExtension ("png"))
        throw UsageError (("the plot is written as PNG; give it a .png name, not '" + f.getFileName() + "'").toStdString());
}

// Where a single render writes: the output and, for the demo, its take beside it.
struct SingleFiles
{
    juce::File output;
    juce::File demoInput;   // none for a file's render
};

// The output's name when none was given: beside the input, or in the demo's folder (made if
// missing).
SingleFiles placeFiles (const RenderOptions& options, const OutputFormat& format)
{
    SingleFiles files { options.output, {} };
    const auto demoFolder = options.demoFolder != juce::File() ? options.demoFolder : juce::File::getCurrentWorkingDirectory();
    if (options.demoFolder != juce::File() && ! demoFolder.isDirectory() && ! demoFolder.createDirectory())
        throw FileError (("cannot make the folder '" + demoFolder.getFullPathName() + "'").toStdString());
    if (files.output == juce::File())
        files.output = options.isDemo()
                           ? demoFolder.getChildFile ("demo-take-gated." + format.extension())
                           : options.input.getSiblingFile (options.input.getFileNameWithoutExtension() + "-gated." + format.extension());
    if (options.isDemo()) files.demoInput = files.output.getSiblingFile ("demo-take." + format.extension());
    return files;
}

// No file is written over one the render reads or writes too, and the demo runs over files
// already there only when told to.
void checkFiles (const RenderOptions& options, const SingleFiles& files)
{
    requireDistinct (options.input, files.output, "the output would overwrite the input");
    requireDistinct (options.input, options.plot, "the plot would overwrite the input");
    requireDistinct (options.key, files.output, "the output would overwrite the key");
    requireDistinct (options.key, options.plot, "the plot would overwrite the key");
    requireDistinct (files.output, options.plot, "the plot and the output are the same file");
    requireDistinct (files.demoInput, files.output, "the output would overwrite the demo's input file");
    requireDistinct (files.demoInput, options.plot, "the plot would overwrite the demo's input file");
    if (options.plot != juce::File()) requirePng (options.plot);
    if (options.isDemo())
    {
        requireAbsentUnlessForced (files.demoInput, options.force);
        if (options.output == juce::File()) requireAbsentUnlessForced (files.output, options.force);
    }
}

// The input as the summary and the plot's title name it.
const juce::File& inputFile (const RenderOptions& options, const SingleFiles& files)
{
    return options.isDemo() ? files.demoInput : options.input;
}

// The demo's take is made in memory, into `demoTake`, which the input then reads; a file is
// read as the render goes.
PreparedInput openInput (const RenderOptions& options, const RenderPlan& plan, juce::AudioBuffer<float>& demoTake)
{
    if (! options.isDemo()) return prepareInput (plan, options.input);
    demoTake = gate::NoisyDrumTake::make (options.demoRate);
    PreparedInput in;
    in.sampleRate = options.demoRate;
    in.description = "built-in noisy drum take";
    in.source = std::make_unique<BufferSource> (demoTake);
    completeInput (plan, in, "the demo take");
    return in;
}

void printNotes (const juce::StringArray& planNotes, const PreparedInput& in)
{
    for (const auto& warning : in.warnings) std::cerr << "warning: " << warning << "\n";
    for (const auto& note : planNotes) std::cerr << "note: " << note << "\n";
    for (const auto& note : in.notes) std::cerr << "note: " << note << "\n";
}

// The plot's trace, gathered as the audio streams past; none without a plot. A plot that
// cannot be written is found out before the audio is, not after.
std::optional<PlotTrace> startTrace (const RenderOptions& options, const PreparedInput& in)
{
    std::optional<PlotTrace> trace;
    if (options.plot == juce::File()) return trace;
    checkWritable (options.plot);
    trace.emplace (in.source->length(), plotColumns(), in.source->channels());
    return trace;
}

double lengthInSeconds (const PreparedInput& in) { return (double) in.source->length() / in.sampleRate; }

// Renders into the output behind a progress bar; returns the latency in samples.
int renderWithProgress (const RenderOptions& options, const RenderPlan& plan, const OutputFormat& format, const juce::File& output,
                        PreparedInput& in, PlotTrace* trace)
{
    const auto job = jobFor (plan, in, trace != nullptr);
    int latency = 0;
    {
        ProgressBar bar (lengthInSeconds (in), options.quiet);
        latency = renderInto (output, in, job, trace, [&] (double f) { bar.update (f); }, format);
    }
    if (const auto w = nonFiniteWarning (in, options.input); w.isNotEmpty()) std::cerr << "warning: " << w << "\n";
    return latency;
}

juce::String latencyText (int latency, double sampleRate)
{
    return juce::String (latency) + " samples (" + juce::String (1000.0 * latency / sampleRate, 2) + " ms)";
}

// What the plot draws and its titles: the files, the engine and the latency.
PlotContent plotContent (const RenderOptions& options, const RenderPlan& plan, const SingleFiles& files, const PreparedInput& in,
                         const PlotTrace& trace, int latency)
{
    PlotContent plot;
    plot.trace = &trace;
    plot.sampleRate = in.sampleRate;
    if (const int t = indexOf (plan.specs, "threshold"); t >= 0) plot.thresholdDb = plan.settings[(size_t) t];
    if (const int r = indexOf (plan.specs, "range"); r >= 0) plot.rangeDb = plan.settings[(size_t) r];
    plot.title = "Vantrel Gate Lite:  " + inputFile (options, files).getFileName() + juce::String::fromUTF8 ("  \xe2\x86\x92  ")
                 + files.output.getFileName();
    plot.subtitle = engineText (plan) + juce::String::fromUTF8 ("  \xc2\xb7  latency ") + latencyText (latency, in.sampleRate)
                    + (options.alignLatency ? juce::String (", compensated") : juce::String (", output drawn lined up"));
    return plot;
}

// A plot that fails after the audio was written says so: the audio is there.
void writePlotAfterAudio (const PlotContent& plot, const juce::File& target, const juce::File& output)
{
    try
    {
        writePlot (plot, target);
    }
    catch (const FileError& e)
    {
        throw FileError (("the audio is written to '" + output.getFullPathName() + "', the plot is not: " + e.what()).toStdString());
    }
}

void printSummary (const RenderOptions& options, const RenderPlan& plan, const OutputFormat& format, const SingleFiles& files,
                   const PreparedInput& in, int latency)
{
    std::cout << "input:   " << inputFile (options, files).getFullPathName() << " (" << in.description << ", "
              << juce::String (lengthInSeconds (in), 2) << " s, " << channelsText (in.source->channels()) << ", "
              << juce::String (in.sampleRate, 0) << " Hz)\n";
    if (options.key != juce::File())
        std::cout << "key:     " << options.key.getFullPathName() << " (" << in.key.formatName << ", "
                  << channelsText ((int) in.key.reader->numChannels) << ")\n";
    std::cout << "output:  " << files.output.getFullPathName() << " (" << format.describe() << ")\n"
              << "engine:  " << engineText (plan) << ", blocks of " << options.blockSize << "\n";
    if (! in.automation.empty()) std::cout << "moves:   " << (int) in.automation.size() << " setting changes, each at its sample\n";
    std::cout << "latency: " << latencyText (latency, in.sampleRate)
              << (options.alignLatency ? ", compensated" : ", not compensated (--align lines the output up)") << "\n";
    if (options.plot != juce::File()) std::cout << "plot:    " << options.plot.getFullPathName() << "\n";
}

}   // namespace

int runSingle (const RenderOptions& options)
{
    const auto format = chooseOutputFormat (options.formatText, options.bitsPerSample,
                                            options.output != juce::File() ? options.output.getFileName() : juce::String());
    juce::StringArray notes;
    const auto plan = makePlan (options, format, notes);
    const auto files = placeFiles (options, format);
    checkFiles (options, files);

    juce::AudioBuffer<float> demoTake;
    auto in = openInput (options, plan, demoTake);
    printNotes (notes, in);
    auto trace = startTrace (options, in);
    if (options.isDemo()) writeAudioFile (files.demoInput, demoTake, in.sampleRate, format);

    const int latency = renderWithProgress (options, plan, format, files.output, in, trace ? &*trace : nullptr);
    if (trace) writePlotAfterAudio (plotContent (options, plan, files, in, *trace, latency), options.plot, files.output);
    if (! options.quiet) printSummary (options, plan, format, files, in, latency);
    return exitOk;
}

}   // namespace vt::render
