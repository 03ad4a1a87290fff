#include "RenderOptions.h"
#include "RenderErrors.h"

namespace vt::render
{
namespace
{
// Whole number in [lo, hi] or a UsageError naming the option.
int readInteger (const juce::String& option, const juce::String& text, int lo, int hi)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 9)
        throw UsageError ((option + " wants a whole number, not '" + text + "'").toStdString());
    const int v = t.getIntValue();
    if (v < lo || v > hi)
        throw UsageError ((option + " must lie between " + juce::String (lo) + " and " + juce::String (hi)
                           + ", not " + t).toStdString());
    return v;
}

juce::File fileArgument (const juce::String& text, const juce::File& cwd)
{
    if (text.isEmpty())
        throw UsageError ("an empty file name was given");
    return cwd.getChildFile (text);
}

const juce::StringArray liteOptions { "threshold", "range", "release", "bypass" };
} // namespace

RenderOptions parseOptions (const juce::StringArray& args, const juce::File& cwd)
{
    RenderOptions o;
    juce::StringArray positional;
    bool forceFull = false;

    for (int i = 0; i < args.size(); ++i)
    {
        juce::String arg = args[i];
        juce::String inlineValue;
        bool hasInline = false;

        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInline = true;
        }

        // Values may start with '-' (thresholds do), so the next argument is always the value.
        auto value = [&]() -> juce::String
        {
            if (hasInline)
                return inlineValue;
            if (i + 1 >= args.size())
                throw UsageError ((arg + " needs a value").toStdString());
            return args[++i];
        };
        auto flag = [&]
        {
            if (hasInline)
                throw UsageError ((arg + " takes no value").toStdString());
        };

        if (arg == "-h" || arg == "--help")                { flag(); o.showHelp = true; }
        else if (arg == "--version")                       { flag(); o.showVersion = true; }
        else if (arg == "--list-settings")                 { flag(); o.listSettings = true; }
        else if (arg == "-q" || arg == "--quiet")          { flag(); o.quiet = true; }
        else if (arg == "--align")                         { flag(); o.alignLatency = true; }
        else if (arg == "--full")                          { flag(); forceFull = true; }
        else if (arg == "--force")                         { flag(); o.force = true; }
        else if (arg == "-o" || arg == "--output")         o.output = fileArgument (value(), cwd);
        else if (arg == "--plot")                          o.plot = fileArgument (value(), cwd);
        else if (arg == "--demo-dir")                      o.demoFolder = fileArgument (value(), cwd);
        else if (arg == "--block")                         o.blockSize = readInteger (arg, value(), 1, 65536);
        else if (arg == "--bits")
        {
            o.bitsPerSample = readInteger (arg, value(), 1, 64);
            if (o.bitsPerSample != 24 && o.bitsPerSample != 32)
                throw UsageError ("--bits must be 24 (integer) or 32 (floating point)");
        }
        else if (arg == "--rate")
        {
            o.demoRate = readInteger (arg, value(), 8000, 384000);
            o.demoRateGiven = true;
        }
        else if (arg == "--set")
        {
            const auto v = value();
            if (! v.containsChar ('='))
                throw UsageError (("--set wants ID=VALUE, not '" + v + "'").toStdString());
            o.settings.push_back ({ v.upToFirstOccurrenceOf ("=", false, false).trim().toLowerCase(),
                                    v.fromFirstOccurrenceOf ("=", false, false) });
            forceFull = true;
        }
        else if (arg.startsWith ("--") && liteOptions.contains (arg.substring (2)))
        {
            o.settings.push_back ({ arg.substring (2), value() });
        }
        else if (arg == "--")
        {
            for (++i; i < args.size(); ++i)
                positional.add (args[i]);
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
            throw UsageError (("unknown option " + arg).toStdString());
        else
            positional.add (arg);
    }

    if (positional.size() > 1)
        throw UsageError (("one input file at a time; also given: '" + positional[1] + "'").toStdString());
    if (positional.size() == 1)
        o.input = fileArgument (positional[0], cwd);
    if (o.demoRateGiven && ! o.isDemo())
        throw UsageError ("--rate sets the demo take's rate; an input file keeps its own");
    if (o.demoFolder != juce::File() && ! o.isDemo())
        throw UsageError ("--demo-dir is where the demo's files go; with an input file use -o");
    if (o.force && ! o.isDemo())
        throw UsageError ("--force lets the demo replace its files; an input file's output is always replaced");

    o.mode = forceFull ? EngineMode::full : EngineMode::lite;
    return o;
}

juce::String usageText()
{
    return
        "Usage: vantrel-gate-render [options] [INPUT.wav|INPUT.aiff]\n"
        "\n"
        "Renders an audio file through the Vantrel Gate Lite engine and writes a WAV of the\n"
        "same rate. Without an input it renders the built-in noisy drum take and writes both\n"
        "the take and the gated result.\n"
        "\n"
        "Output\n"
        "  -o, --output FILE     gated WAV (default: INPUT-gated.wav, or demo-take-gated.wav\n"
        "                        in the current folder for the demo; the demo's input is\n"
        "                        written next to it as demo-take.wav)\n"
        "  --demo-dir DIR        folder for the demo's files (created if missing)\n"
        "  --force               let the demo replace its files already there (without it\n"
        "                        the demo refuses to run over them)\n"
        "  --bits 32|24          32-bit floating point (default) or 24-bit integer\n"
        "  --plot FILE.png       picture of input, output and gain reduction\n"
        "  --align               compensate the latency: drop its first samples and render\n"
        "                        the tail, so the output lines up with the input\n"
        "\n"
        "The plug-in's own settings (the shell, exactly as in a DAW)\n"
        "  --threshold DB        -80 ... 0, default -26\n"
        "  --range DB            0 ... 80, default 40\n"
        "  --release MS          5 ... 4000, default 180 (also '2s', '1.5k')\n"
        "  --bypass on|off       default off\n"
        "\n"
        "The whole gate engine (any --set selects it; --threshold etc. then set the same ids)\n"
        "  --set ID=VALUE        e.g. --set mode=duck --set keyhp=800 --set hold=120;\n"
        "                        choices by name or index, switches on/off\n"
        "  --full                the whole engine with its defaults\n"
        "  --list-settings       list the ids, ranges and defaults, then stop\n"
        "\n"
        "Processing\n"
        "  --block N             block size handed to the engine, 1 ... 65536 (default 512)\n"
        "  --rate HZ             sample rate of the demo take (default 48000)\n"
        "  -q, --quiet           no summary and no progress bar\n"
        "  -h, --help            this text\n"
        "  --version             the version and the commit it was built from\n"
        "\n"
        "Values outside a setting's range are limited as the plug-in limits them.\n"
        "Exit codes: 0 done, 1 a file could not be read or written, 2 bad command line,\n"
        "130 / 143 stopped by INT / TERM (the unfinished output removed).\n";
}

} // namespace vt::render
