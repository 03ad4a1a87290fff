// vantrel-gate-render: audio files through the plug-in's own engine, without a DAW.

#include "BatchRender.h"
#include "BuildInfo.h"
#include "FileRender.h"
#include "GateSpecs.h"
#include "Interruption.h"
#include "RenderErrors.h"
#include "RenderOptions.h"
#include "SettingValues.h"
#include "ShellConfig.h"
#include "SingleRender.h"

#include <csignal>
#include <cstring>
#include <iostream>

namespace vt::render
{
namespace
{
// Goes through the whole engine's list and stars each id that the shell's list also has, so the
// text follows the two lists without a table of its own.
juce::String listSettings()
{
    const auto lite = makeShellConfig().params;
    juce::String out = "Settings of the whole gate engine (--set ID=VALUE); * also as --ID in the plug-in's own mode\n";
    for (const auto& spec : gate::gateSpecs())
    {
        const bool isLite = indexOf (lite, spec.id) >= 0;
        // Padding to 10 characters lines up the column after the ids; a longer id is not cut, it
        // just pushes its line to the right.
        juce::String line = (isLite ? "* " : "  ") + spec.id.paddedRight (' ', 10);
        // Choices are shown by name and by number from 0, so three choices read "0 ... 2". A kind
        // that is neither Float nor Choice is listed as on | off.
        if (spec.kind == vt::ParamKind::Float)
            line << describeValue (spec, spec.min) << " ... " << describeValue (spec, spec.max) << ", default "
                 << describeValue (spec, spec.def);
        else if (spec.kind == vt::ParamKind::Choice)
            line << spec.choices.joinIntoString (" | ") << " (or 0 ... " << (spec.choices.size() - 1) << "), default "
                 << describeValue (spec, spec.def);
        else line << "on | off, default " << describeValue (spec, spec.def);
        out << line << "\n";
    }
    return out;
}

// Help, version and the settings list are answered in that order and return at once, so a command
// line with one of them renders nothing. Errors leave as exceptions, which main turns into exit
// codes.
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
}   // namespace
}   // namespace vt::render

int main (int argc, char** argv)
{
    using namespace vt::render;
    // Installed before anything else, so that a signal during start-up is also kept as a flag for
    // the render to find.
    catchInterrupts();
    // Declared outside the try block so that it outlives whatever run creates, including when an
    // exception unwinds it.
    juce::ScopedJuceInitialiser_GUI juce;   // the shell's parameters and timer expect a message manager

    juce::StringArray args;
    // Starts at 1 to leave out the program's own name.
    for (int i = 1; i < argc; ++i) args.add (juce::String::fromUTF8 (argv[i]));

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
        std::cerr << "vantrel-gate-render: stopped by "
                  << (e.signal == SIGINT    ? "SIGINT"
                      : e.signal == SIGTERM ? "SIGTERM"
                                            : "a signal")
                  << "; the unfinished output was removed\n";
        // The shell convention for a process ended by a signal: SIGINT (2) gives 130 and SIGTERM
        // (15) gives 143.
        return 128 + e.signal;
    }
    catch (const std::bad_alloc&)
    {
        // A fixed message, with no string built, as memory has just run out.
        std::cerr << "vantrel-gate-render: not enough memory for this file\n";
        return exitFileError;
    }
}
