// vantrel-gate-render: audio files through the plug-in's own engine, without a DAW.

#include "AudioFiles.h"
#include "BatchRender.h"
#include "BuildInfo.h"
#include "FileRender.h"
#include "GateSpecs.h"
#include "Interruption.h"
#include "NoisyDrumTake.h"
#include "ProgressBar.h"
#include "RenderErrors.h"
#include "RenderOptions.h"
#include "RenderPlot.h"
#include "RenderSession.h"
#include "SettingValues.h"
#include "ShellConfig.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>

namespace vt::render
{
namespace
{
juce::String channelsText (int n) { return n == 1 ? "mono" : "stereo"; }

juce::String listSettings()
{
    const auto lite = makeShellConfig().params;
    juce::String out = "Settings of the whole gate engine (--set ID=VALUE); * also as --ID in the plug-in's own mode\n";
    for (const auto& spec : gate::gateSpecs())
    {
        const bool isLite = indexOf (lite, spec.id) >= 0;
        juce::String line = (isLite ? "* " : "  ") + spec.id.paddedRight (' ', 10);
        if (spec.kind == vt::ParamKind::Float)
            line << describeValue (spec, spec.min) << " ... " << describeValue (spec, spec.max)
                 << ", default " << describeValue (spec, spec.def);
        else if (spec.kind == vt::ParamKind::Choice)
            line << spec.choices.joinIntoString (" | ") << " (or 0 ... " << (spec.choices.size() - 1)
                 << "), default " << describeValue (spec, spec.def);
        else
            line << "on | off, default " << describeValue (spec, spec.def);
        out << line << "\n";
    }
    return out;
}

// The demo names its files itself: one already there is someone's own, replaced only when
// the user said so.
void requireAbsentUnlessForced (const juce::File& f, bool force)
{
    if (! force && (f.exists() || f.isSymbolicLink()))
        throw UsageError (("'" + f.getFullPathName() + "' is already there and the demo would replace it;"
                           " --force lets it").toStdString());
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

int runSingle (const RenderOptions& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto format = chooseOutputFormat (options.formatText, options.bitsPerSample,
                                            options.output != juce::File() ? options.output.getFileName() : juce::String());
    juce::StringArray notes;
    const auto plan = makePlan (options, format, notes);

    auto output = options.output;
    juce::File demoInput;
    const auto demoFolder = options.demoFolder != juce::File() ? options.demoFolder : cwd;
    if (options.demoFolder != juce::File() && ! demoFolder.isDirectory() && ! demoFolder.createDirectory())
        throw FileError (("cannot make the folder '" + demoFolder.getFullPathName() + "'").toStdString());
    if (output == juce::File())
        output = options.isDemo() ? demoFolder.getChildFile ("demo-take-gated." + format.extension())
                                  : options.input.getSiblingFile (options.input.getFileNameWithoutExtension() + "-gated." + format.extension());
    if (options.isDemo())
        demoInput = output.getSiblingFile ("demo-take." + format.extension());

    requireDistinct (options.input, output, "the output would overwrite the input");
    requireDistinct (options.input, options.plot, "the plot would overwrite the input");
    requireDistinct (options.key, output, "the output would overwrite the key");
    requireDistinct (options.key, options.plot, "the plot would overwrite the key");
    requireDistinct (output, options.plot, "the plot and the output are the same file");
    requireDistinct (demoInput, output, "the output would overwrite the demo's input file");
    requireDistinct (demoInput, options.plot, "the plot would overwrite the demo's input file");
    if (options.plot != juce::File())
        requirePng (options.plot);
    if (options.isDemo())
    {
        requireAbsentUnlessForced (demoInput, options.force);
        if (options.output == juce::File())
            requireAbsentUnlessForced (output, options.force);
    }

    // The demo's take is made in memory; a file is read as the render goes.
    juce::AudioBuffer<float> demoTake;
    PreparedInput in;
    if (options.isDemo())
    {
        demoTake = gate::NoisyDrumTake::make (options.demoRate);
        in.sampleRate = options.demoRate;
        in.description = "built-in noisy drum take";
        in.source = std::make_unique<BufferSource> (demoTake);
        completeInput (plan, in, "the demo take");
    }
    else
        in = prepareInput (plan, options.input);

    for (const auto& warning : in.warnings)
        std::cerr << "warning: " << warning << "\n";
    for (const auto& note : notes)
        std::cerr << "note: " << note << "\n";
    for (const auto& note : in.notes)
        std::cerr << "note: " << note << "\n";

    // A plot that cannot be written is found out before the audio is, not after.
    if (options.plot != juce::File())
        checkWritable (options.plot);

    const auto job = jobFor (plan, in, options.plot != juce::File());
    const double seconds = (double) in.source->length() / in.sampleRate;
    std::optional<PlotTrace> trace;
    if (options.plot != juce::File())
        trace.emplace (in.source->length(), plotColumns(), in.source->channels());

    if (demoInput != juce::File())
        writeAudioFile (demoInput, demoTake, in.sampleRate, format);

    int latency = 0;
    {
        ProgressBar bar (seconds, options.quiet);
        latency = renderInto (output, in, job, trace ? &*trace : nullptr, [&] (double f) { bar.update (f); }, format);
    }
    if (const auto w = nonFiniteWarning (in, options.input); w.isNotEmpty())
        std::cerr << "warning: " << w << "\n";

    const auto engine = engineText (plan);
    const auto latencyText = juce::String (latency) + " samples ("
                             + juce::String (1000.0 * latency / in.sampleRate, 2) + " ms)";

    if (options.plot != juce::File())
    {
        PlotContent plot;
        plot.trace = &*trace;
        plot.sampleRate = in.sampleRate;
        if (const int t = indexOf (plan.specs, "threshold"); t >= 0)
            plot.thresholdDb = plan.settings[(size_t) t];
        if (const int r = indexOf (plan.specs, "range"); r >= 0)
            plot.rangeDb = plan.settings[(size_t) r];
        const auto name = options.isDemo() ? demoInput.getFileName() : options.input.getFileName();
        plot.title = "Vantrel Gate Lite:  " + name + juce::String::fromUTF8 ("  \xe2\x86\x92  ") + output.getFileName();
        plot.subtitle = engine + juce::String::fromUTF8 ("  \xc2\xb7  latency ") + latencyText
                        + (options.alignLatency ? juce::String (", compensated") : juce::String (", output drawn lined up"));
        try
        {
            writePlot (plot, options.plot);
        }
        catch (const FileError& e)
        {
            throw FileError (("the audio is written to '" + output.getFullPathName() + "', the plot is not: " + e.what())
                                 .toStdString());
        }
    }

    if (! options.quiet)
    {
        std::cout << "input:   " << (options.isDemo() ? demoInput : options.input).getFullPathName() << " ("
                  << in.description << ", " << juce::String (seconds, 2) << " s, "
                  << channelsText (in.source->channels()) << ", " << juce::String (in.sampleRate, 0) << " Hz)\n";
        if (options.key != juce::File())
            std::cout << "key:     " << options.key.getFullPathName() << " (" << in.key.formatName << ", "
                      << channelsText ((int) in.key.reader->numChannels) << ")\n";
        std::cout << "output:  " << output.getFullPathName() << " (" << format.describe() << ")\n"
                  << "engine:  " << engine << ", blocks of " << options.blockSize << "\n";
        if (! in.automation.empty())
            std::cout << "moves:   " << (int) in.automation.size() << " setting changes, each at its sample\n";
        std::cout << "latency: " << latencyText
                  << (options.alignLatency ? ", compensated" : ", not compensated (--align lines the output up)") << "\n";
        if (options.plot != juce::File())
            std::cout << "plot:    " << options.plot.getFullPathName() << "\n";
    }
    return exitOk;
}

int run (const juce::StringArray& args)
{
    const auto options = parseOptions (args, juce::File::getCurrentWorkingDirectory());
    if (options.showHelp)
    {
        std::cout << usageText();
        return exitOk;
    }
    if (options.showVersion)
    {
        std::cout << buildInfo::versionLine ("vantrel-gate-render") << "\n";
        return exitOk;
    }
    if (options.listSettings)
    {
        std::cout << listSettings();
        return exitOk;
    }
    return options.isBatch() ? runBatch (options) : runSingle (options);
}
} // namespace
} // namespace vt::render

int main (int argc, char** argv)
{
    using namespace vt::render;
    catchInterrupts();
    juce::ScopedJuceInitialiser_GUI juce;   // the shell's parameters and timer expect a message manager

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args);
    }
    catch (const UsageError& e)
    {
        std::cerr << "vantrel-gate-render: " << e.what() << " (see --help)\n";
        return exitUsageError;
    }
    catch (const FileError& e)
    {
        std::cerr << "vantrel-gate-render: " << e.what() << "\n";
        return exitFileError;
    }
    catch (const Interrupted& e)
    {
        std::cerr << "vantrel-gate-render: stopped by " << (e.signal == SIGINT ? "SIGINT" : e.signal == SIGTERM ? "SIGTERM" : "a signal")
                  << "; the unfinished output was removed\n";
        return 128 + e.signal;
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << "vantrel-gate-render: not enough memory for this file\n";
        return exitFileError;
    }
}
