// vantrel-gate-render: audio files through the plug-in's own engine, without a DAW.

#include "AudioFiles.h"
#include "BuildInfo.h"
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
std::vector<vt::ParamSpec> specsFor (EngineMode mode)
{
    return mode == EngineMode::lite ? makeShellConfig().params : gate::gateSpecs();
}

int indexOf (const std::vector<vt::ParamSpec>& specs, const char* id)
{
    for (size_t i = 0; i < specs.size(); ++i)
        if (specs[i].id == id)
            return (int) i;
    return -1;
}

juce::String channelsText (int n) { return n == 1 ? "mono" : "stereo"; }

juce::String listSettings()
{
    const auto lite = makeShellConfig().params;
    juce::String out = "Settings of the whole gate engine (--set ID=VALUE); * also as --ID in the plug-in's own mode\n";
    for (const auto& spec : gate::gateSpecs())
    {
        const bool isLite = indexOf (lite, spec.id.toRawUTF8()) >= 0;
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

void requireExtension (const juce::File& f, const char* extension, const char* what)
{
    if (! f.hasFileExtension (extension))
        throw UsageError ((juce::String (what) + " is written as " + juce::String (extension).toUpperCase()
                           + "; give it a ." + extension + " name, not '" + f.getFileName() + "'").toStdString());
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

    const auto specs = specsFor (options.mode);
    juce::StringArray notes;
    const auto settings = resolveSettings (specs, options.settings, notes);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    auto output = options.output;
    juce::File demoInput;
    const auto demoFolder = options.demoFolder != juce::File() ? options.demoFolder : cwd;
    if (options.demoFolder != juce::File() && ! demoFolder.isDirectory() && ! demoFolder.createDirectory())
        throw FileError (("cannot make the folder '" + demoFolder.getFullPathName() + "'").toStdString());
    if (output == juce::File())
        output = options.isDemo() ? demoFolder.getChildFile ("demo-take-gated.wav")
                                  : options.input.getSiblingFile (options.input.getFileNameWithoutExtension() + "-gated.wav");
    if (options.isDemo())
        demoInput = output.getSiblingFile ("demo-take.wav");

    requireDistinct (options.input, output, "the output would overwrite the input");
    requireDistinct (options.input, options.plot, "the plot would overwrite the input");
    requireDistinct (output, options.plot, "the plot and the output are the same file");
    requireDistinct (demoInput, output, "the output would overwrite the demo's input file");
    requireDistinct (demoInput, options.plot, "the plot would overwrite the demo's input file");
    requireExtension (output, "wav", "the output");
    if (options.plot != juce::File())
        requireExtension (options.plot, "png", "the plot");
    if (options.isDemo())
    {
        requireAbsentUnlessForced (demoInput, options.force);
        if (options.output == juce::File())
            requireAbsentUnlessForced (output, options.force);
    }

    // The demo's take is made in memory; a file is read as the render goes.
    juce::AudioBuffer<float> demoTake;
    OpenedAudio opened;
    std::unique_ptr<SampleSource> source;
    double sampleRate = options.demoRate;
    juce::String description = "built-in noisy drum take";
    if (options.isDemo())
    {
        demoTake = gate::NoisyDrumTake::make (options.demoRate);
        source = std::make_unique<BufferSource> (demoTake);
    }
    else
    {
        opened = openAudioFile (options.input);
        sampleRate = opened.reader->sampleRate;
        description = opened.reader->getFormatName();
        source = std::make_unique<ReaderSource> (*opened.reader, "'" + options.input.getFullPathName() + "'");
    }

    for (const auto& warning : opened.warnings)
        std::cerr << "warning: " << warning << "\n";
    for (const auto& note : notes)
        std::cerr << "note: " << note << "\n";

    RenderJob job;
    job.mode = options.mode;
    job.settings = settings;
    job.blockSize = options.blockSize;
    job.alignLatency = options.alignLatency;
    job.traceGain = options.plot != juce::File();

    const double seconds = (double) source->length() / sampleRate;
    std::optional<PlotTrace> trace;
    if (options.plot != juce::File())
        trace.emplace (source->length(), plotColumns());

    if (demoInput != juce::File())
        writeWavFile (demoInput, demoTake, sampleRate, options.bitsPerSample);

    RenderResult result;
    {
        ProgressBar bar (seconds, options.quiet);
        writeFileSafely (output, [&] (const juce::File& file)
        {
            WavFileWriter writer (file, "'" + output.getFullPathName() + "'", sampleRate, source->channels(),
                                  options.bitsPerSample);
            RenderSinks sinks;
            sinks.output = [&] (const juce::AudioBuffer<float>& b, int start, int n) { writer.write (b, start, n); };
            sinks.plot = trace ? &*trace : nullptr;
            sinks.progress = [&] (double f) { bar.update (f); };
            result = renderStream (*source, sampleRate, job, sinks);
            writer.finish();
        });
    }
    if (opened.reader != nullptr && opened.reader->nonFiniteSamples() > 0)
        std::cerr << "warning: " << opened.reader->nonFiniteSamples() << " samples of '"
                  << options.input.getFullPathName() << "' were not numbers and were read as silence\n";

    juce::StringArray settingTexts;
    for (size_t i = 0; i < specs.size(); ++i)
        if (options.mode == EngineMode::lite || ! juce::exactlyEqual (settings[i], specs[i].def))
            settingTexts.add (specs[i].id + " " + describeValue (specs[i], settings[i]));
    const auto engineText = options.mode == EngineMode::lite
                                ? "plug-in shell: " + settingTexts.joinIntoString (", ")
                                : "whole gate engine: " + (settingTexts.isEmpty() ? juce::String ("defaults")
                                                                                  : settingTexts.joinIntoString (", ") + ", the rest at defaults");
    const auto latencyText = juce::String (result.latency) + " samples ("
                             + juce::String (1000.0 * result.latency / sampleRate, 2) + " ms)";

    if (options.plot != juce::File())
    {
        PlotContent plot;
        plot.trace = &*trace;
        plot.sampleRate = sampleRate;
        if (const int t = indexOf (specs, "threshold"); t >= 0)
            plot.thresholdDb = settings[(size_t) t];
        if (const int r = indexOf (specs, "range"); r >= 0)
            plot.rangeDb = settings[(size_t) r];
        const auto name = options.isDemo() ? demoInput.getFileName() : options.input.getFileName();
        plot.title = "Vantrel Gate Lite:  " + name + juce::String::fromUTF8 ("  \xe2\x86\x92  ") + output.getFileName();
        plot.subtitle = engineText + juce::String::fromUTF8 ("  \xc2\xb7  latency ") + latencyText
                        + (options.alignLatency ? juce::String (", compensated") : juce::String (", output drawn lined up"));
        writePlot (plot, options.plot);
    }

    if (! options.quiet)
    {
        std::cout << "input:   " << (options.isDemo() ? demoInput : options.input).getFullPathName() << " ("
                  << description << ", " << juce::String (seconds, 2) << " s, "
                  << channelsText (source->channels()) << ", " << juce::String (sampleRate, 0) << " Hz)\n"
                  << "output:  " << output.getFullPathName() << " ("
                  << (options.bitsPerSample == 32 ? "32-bit float" : "24-bit") << " WAV)\n"
                  << "engine:  " << engineText << ", blocks of " << options.blockSize << "\n"
                  << "latency: " << latencyText
                  << (options.alignLatency ? ", compensated" : ", not compensated (--align lines the output up)") << "\n";
        if (options.plot != juce::File())
            std::cout << "plot:    " << options.plot.getFullPathName() << "\n";
    }
    return exitOk;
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
