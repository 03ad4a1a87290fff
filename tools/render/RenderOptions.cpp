/*
 * Turns the command line into a RenderOptions and reads automation points from arguments or a text
 * file. parseOptions walks the arguments once, storing each value as it comes, then checks the
 * combinations that need the whole line, and picks the engine last. Setting ids and values stay
 * text at this stage; times are converted only to refuse malformed ones, and their text is what is
 * kept. Bad input leaves as an exception, so a caller never receives half-filled options.
 */
#include "RenderOptions.h"
#include "RenderErrors.h"

#include <cmath>

namespace vt::render
{
namespace
{
// Whole number in [lo, hi] or a UsageError naming the option.
int readInteger (const juce::String& option, const juce::String& text, int lo, int hi)
{
    // Digits only, so a sign or a decimal point is refused here. Nine digits at most keep the
    // value at 999999999 or less, which fits an int, so getIntValue cannot overflow before the
    // range check.
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 9)
        throw UsageError ((option + " wants a whole number, not '" + text + "'").toStdString());
    const int v = t.getIntValue();
    if (v < lo || v > hi)
        throw UsageError ((option + " must lie between " + juce::String (lo) + " and " + juce::String (hi) + ", not " + t).toStdString());
    return v;
}

juce::File fileArgument (const juce::String& text, const juce::File& cwd)
{
    // An empty text would resolve to the working folder itself. Otherwise a relative name is taken
    // from cwd and an absolute one is kept.
    if (text.isEmpty()) throw UsageError ("an empty file name was given");
    return cwd.getChildFile (text);
}

// Used twice: as the option names that take a value directly (--threshold -30), and as the ids
// that automation may move without selecting the whole engine. The lookup is case-sensitive, so
// ids are lower-cased before it, while an option has to be typed in lower case.
const juce::StringArray liteOptions { "threshold", "range", "release", "bypass" };

// Splits at the first ':' and then at the first '=', so "2.5s:threshold=-40" gives the time
// "2.5s", the id "threshold" and the value "-40". Later colons or equals signs stay in the value,
// which is not trimmed.
AutomationText automationFromFlag (const juce::String& text)
{
    const auto origin = "--at " + text;
    const auto time = text.upToFirstOccurrenceOf (":", false, false).trim();
    const auto setting = text.fromFirstOccurrenceOf (":", false, false);
    if (! text.containsChar (':') || ! setting.containsChar ('='))
        throw UsageError (("--at wants TIME:ID=VALUE, not '" + text + "'").toStdString());
    AutomationText a { time, setting.upToFirstOccurrenceOf ("=", false, false).trim().toLowerCase(),
                       setting.fromFirstOccurrenceOf ("=", false, false), origin };
    // The position is dropped. The rate plays no part in whether a time is well formed, so a fixed
    // one serves although the real rate is not known yet.
    automationSample (a.time, 48000.0, origin);   // refuse a bad time before anything runs
    return a;
}
}   // namespace

// Splits the text into its leading number and the rest, the unit. At 48000 Hz "250ms" is 0.25 s,
// sample 12000, while "96000" is already a position and ignores the rate. A negative time has no
// leading digits and is refused.
juce::int64 automationSample (const juce::String& time, double sampleRate, const juce::String& origin)
{
    const auto t = time.trim().toLowerCase();
    const auto number = t.initialSectionContainingOnly ("0123456789.");
    const auto unit = t.substring (number.length()).trim();
    // Both searches give -1 without a point and the same index with one, so the comparison fails
    // only for two or more points. A fraction needs a unit, since "1.5" samples means nothing. A
    // bare count of up to 15 digits fits an int64.
    const bool wellFormed = number.containsAnyOf ("0123456789") && number.indexOfChar ('.') == number.lastIndexOfChar ('.')
                            && (unit == "s" || unit == "ms" || (unit.isEmpty() && ! number.containsChar ('.'))) && number.length() <= 15;
    if (! wellFormed)
        throw UsageError ((origin + ": the time '" + time + "' is not a whole number of samples or a time in s or ms").toStdString());
    if (unit.isEmpty()) return number.getLargeIntValue();
    const double seconds = number.getDoubleValue() * (unit == "ms" ? 0.001 : 1.0);
    // Rounds to the nearest sample: 1 ms at 44100 Hz is 44.1, so 44.
    return (juce::int64) std::llround (seconds * sampleRate);
}

// Points are returned in the order of their lines; they are not sorted by time. One bad line
// throws, and then none of the file's points are returned.
std::vector<AutomationText> readAutomationFile (const juce::File& file)
{
    if (! file.existsAsFile()) throw FileError (("the automation file '" + file.getFullPathName() + "' does not exist").toStdString());
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        throw FileError (("cannot open '" + file.getFullPathName() + "': " + in.getStatus().getErrorMessage()).toStdString());
    // Checked before the whole stream is read into one string, so a large audio file given by
    // mistake is not loaded. The limit is 16777216 bytes.
    if (in.getTotalLength() > (1 << 24))
        throw FileError (("the automation file '" + file.getFullPathName() + "' is over 16 MB; it holds lines of text").toStdString());

    std::vector<AutomationText> points;
    const auto lines = juce::StringArray::fromLines (in.readEntireStreamAsString());
    for (int i = 0; i < lines.size(); ++i)
    {
        // Everything from the first '#' goes, so a value cannot contain that character. Lines that
        // are then empty are skipped.
        const auto line = lines[i].upToFirstOccurrenceOf ("#", false, false).trim();
        if (line.isEmpty()) continue;
        // The index counts blank and comment lines too, so the number in a message matches the one
        // a text editor shows.
        const auto origin = "'" + file.getFileName() + "' line " + juce::String (i + 1);
        juce::StringArray words;
        // No quote characters are given, so quotes do not group words. Runs of blanks produce
        // empty tokens, which the next call removes.
        words.addTokens (line, " \t", "");
        words.removeEmptyStrings();
        if (words.size() < 3) throw UsageError ((origin + ": wants TIME ID VALUE, not '" + line + "'").toStdString());
        const auto value = line.fromFirstOccurrenceOf (words[1], false, false).trim();
        automationSample (words[0], 48000.0, origin);
        points.push_back ({ words[0], words[1].toLowerCase(), value, origin });
    }
    return points;
}

// Later options overwrite earlier ones for single values, while --set, --at and --automation
// append to their lists. Nothing is opened here except an automation file.
RenderOptions parseOptions (const juce::StringArray& args, const juce::File& cwd)
{
    RenderOptions o;
    juce::StringArray positional;
    // Collected from all over the line and turned into the mode at the very end, so the position
    // of --full, --set or --key among the other options makes no difference.
    bool forceFull = false;

    for (int i = 0; i < args.size(); ++i)
    {
        juce::String arg = args[i];
        juce::String inlineValue;
        bool hasInline = false;

        // Only long options split at '='. The first one counts, so "--set=hold=120" leaves the
        // value "hold=120" for --set to split again.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInline = true;
        }

        // Values may start with '-' (thresholds do), so the next argument is always the value.
        auto value = [&]() -> juce::String {
            // An inline value is returned even when it is empty, as in "--output=", and
            // fileArgument then refuses it.
            if (hasInline) return inlineValue;
            if (i + 1 >= args.size()) throw UsageError ((arg + " needs a value").toStdString());
            // Moves the outer loop's index past the value, so it is not read again as an option. A
            // branch must therefore call value() once and keep the result; a second call would
            // take the following argument.
            return args[++i];
        };
        auto flag = [&] {
            if (hasInline) throw UsageError ((arg + " takes no value").toStdString());
        };

        if (arg == "-h" || arg == "--help")
        {
            flag();
            // Parsing goes on after this: a mistake elsewhere on the line still throws although
            // help was asked for.
            o.showHelp = true;
        }
        else if (arg == "--version")
        {
            flag();
            o.showVersion = true;
        }
        else if (arg == "--list-settings")
        {
            flag();
            o.listSettings = true;
        }
        else if (arg == "-q" || arg == "--quiet")
        {
            flag();
            o.quiet = true;
        }
        else if (arg == "--align")
        {
            flag();
            o.alignLatency = true;
        }
        else if (arg == "--full")
        {
            flag();
            forceFull = true;
        }
        else if (arg == "--force")
        {
            flag();
            o.force = true;
        }
        else if (arg == "-o" || arg == "--output") o.output = fileArgument (value(), cwd);
        else if (arg == "--plot") o.plot = fileArgument (value(), cwd);
        else if (arg == "--demo-dir") o.demoFolder = fileArgument (value(), cwd);
        else if (arg == "--block") o.blockSize = readInteger (arg, value(), 1, 65536);
        else if (arg == "--bits")
        {
            // Zero is outside the range, so 0 in bitsPerSample can only mean that no depth was
            // given. Whether the depth suits the container is not checked here.
            o.bitsPerSample = readInteger (arg, value(), 1, 64);
            if (o.bitsPerSample != 16 && o.bitsPerSample != 24 && o.bitsPerSample != 32)
                throw UsageError ("--bits must be 16 (dithered), 24 (integer) or 32 (floating point, WAV only)");
        }
        else if (arg == "--format") o.formatText = value();
        else if (arg == "-d" || arg == "--output-dir") o.outputFolder = fileArgument (value(), cwd);
        else if (arg == "--jobs") o.jobs = readInteger (arg, value(), 1, 256);
        else if (arg == "--key")
        {
            o.key = fileArgument (value(), cwd);
            forceFull = true;
        }
        else if (arg == "--at") o.automation.push_back (automationFromFlag (value()));
        else if (arg == "--automation")
        {
            // File points join those from --at in one list, in the order of the command line.
            for (auto& a : readAutomationFile (fileArgument (value(), cwd))) o.automation.push_back (a);
        }
        else if (arg == "--rate")
        {
            o.demoRate = readInteger (arg, value(), 8000, 384000);
            // Kept apart from the rate because a typed 48000 equals the default, and --rate with
            // an input file is refused either way.
            o.demoRateGiven = true;
        }
        else if (arg == "--set")
        {
            const auto v = value();
            if (! v.containsChar ('=')) throw UsageError (("--set wants ID=VALUE, not '" + v + "'").toStdString());
            o.settings.push_back (
                { v.upToFirstOccurrenceOf ("=", false, false).trim().toLowerCase(), v.fromFirstOccurrenceOf ("=", false, false) });
            // Selects the whole engine even for the four plug-in ids: "--set threshold=-30" runs
            // it, while "--threshold -30" leaves the choice open.
            forceFull = true;
        }
        else if (arg.startsWith ("--") && liteOptions.contains (arg.substring (2)))
        {
            o.settings.push_back ({ arg.substring (2), value() });
        }
        else if (arg == "--")
        {
            // Runs the shared index to the end, so the outer loop stops too. Names that start with
            // '-' can be given this way.
            for (++i; i < args.size(); ++i) positional.add (args[i]);
        }
        else if (arg.startsWith ("-") && arg.length() > 1) throw UsageError (("unknown option " + arg).toStdString());
        else positional.add (arg);
    }

    // A default-constructed File stands for "not given" throughout these checks.
    if (positional.size() > 1 && o.outputFolder == juce::File())
        throw UsageError (
            ("several input files are written into a folder: give it with -d OUTDIR (also given: '" + positional[1] + "')").toStdString());
    for (const auto& p : positional) o.inputs.push_back (fileArgument (p, cwd));
    // Has to come before the checks below, because isDemo() looks at input alone and would
    // otherwise take every run for the demo.
    if (! o.inputs.empty()) o.input = o.inputs.front();
    // The folder alone makes a batch, even with a single input file.
    if (o.isBatch())
    {
        if (o.isDemo()) throw UsageError ("-d is where the outputs of the input files go; give the files");
        if (o.output != juce::File()) throw UsageError ("-o names one output; with -d each output takes its input's name");
        if (o.plot != juce::File()) throw UsageError ("--plot draws one render; it is not given with -d");
    }
    // readInteger accepts 1 or more for --jobs, so any value but 0 means that it was given.
    if (o.jobs != 0 && ! o.isBatch()) throw UsageError ("--jobs sets how many files of a batch (-d) render at once");
    // Done after the loop so that points from --at and from files are treated alike. One point for
    // "hold" is enough to select the whole engine; points for "threshold" alone are not.
    for (const auto& a : o.automation)
        if (! liteOptions.contains (a.id)) forceFull = true;
    if (o.demoRateGiven && ! o.isDemo()) throw UsageError ("--rate sets the demo take's rate; an input file keeps its own");
    if (o.demoFolder != juce::File() && ! o.isDemo())
        throw UsageError ("--demo-dir is where the demo's files go; with an input file use -o");
    if (o.force && ! o.isDemo()) throw UsageError ("--force lets the demo replace its files; an input file's output is always replaced");

    o.mode = forceFull ? EngineMode::full : EngineMode::lite;
    return o;
}

juce::String usageText()
{
    // The limits and defaults quoted here repeat those in parseOptions, RenderOptions and the exit
    // codes, such as the block size of 512 in 1 ... 65536. A change there has to be made here as
    // well.
    return "Usage: vantrel-gate-render [options] [INPUT]\n"
           "       vantrel-gate-render [options] -d OUTDIR INPUT...\n"
           "\n"
           "Renders an audio file (WAV, RF64, AIFF, FLAC, Ogg Vorbis or MP3) through the Vantrel\n"
           "Gate Lite engine and writes a WAV or FLAC of the same rate. Without an input it renders\n"
           "the built-in noisy drum take and writes both the take and the gated result.\n"
           "\n"
           "Output\n"
           "  -o, --output FILE     gated file, .wav or .flac (default: INPUT-gated.wav, or\n"
           "                        demo-take-gated.wav in the current folder for the demo; the\n"
           "                        demo's input is written next to it as demo-take.wav)\n"
           "  -d, --output-dir DIR  render every INPUT into DIR under its own name (the\n"
           "                        extension the format's); never over an input\n"
           "  --jobs N              files of a batch rendered at once (default: one per core)\n"
           "  --demo-dir DIR        folder for the demo's files (created if missing)\n"
           "  --force               let the demo replace its files already there (without it\n"
           "                        the demo refuses to run over them)\n"
           "  --format wav|flac     the output's format (default: from its name, else WAV)\n"
           "  --bits 32|24|16       32-bit floating point (WAV only; the WAV default), 24-bit\n"
           "                        integer (the FLAC default) or 16-bit with TPDF dither\n"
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
           "The whole gate engine (any --set or --key selects it; --threshold etc. then set\n"
           "the same ids)\n"
           "  --set ID=VALUE        e.g. --set mode=duck --set keyhp=800 --set hold=120;\n"
           "                        choices by name or index, switches on/off\n"
           "  --key FILE            the side-chain key: a mono or stereo file of the input's\n"
           "                        rate (shorter: padded with silence); turns ext on\n"
           "  --full                the whole engine with its defaults\n"
           "  --list-settings       list the ids, ranges and defaults, then stop\n"
           "\n"
           "Automation (applied at exactly that sample, as a host's automation)\n"
           "  --at TIME:ID=VALUE    e.g. --at 2.5s:threshold=-40 --at 96000:range=20;\n"
           "                        TIME in samples, or with s or ms; as many as wanted\n"
           "  --automation FILE     the same from lines 'TIME ID VALUE' ('#' starts a comment);\n"
           "                        an id beyond the plug-in's four selects the whole engine\n"
           "\n"
           "Processing\n"
           "  --block N             block size handed to the engine, 1 ... 65536 (default 512)\n"
           "  --rate HZ             sample rate of the demo take (default 48000)\n"
           "  -q, --quiet           no summary and no progress bar\n"
           "  -h, --help            this text\n"
           "  --version             the version and the commit it was built from\n"
           "\n"
           "Values outside a setting's range are limited as the plug-in limits them.\n"
           "Exit codes: 0 done, 1 a file could not be read or written (in a batch: any file),\n"
           "2 bad command line, 130 / 143 stopped by INT / TERM (the unfinished output removed).\n";
}

}   // namespace vt::render
