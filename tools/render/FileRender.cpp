/*
 * Turns the parsed options into one plan for the whole run, then opens each input against that
 * plan and renders it to a file. makePlan comes first and checks the settings without opening any
 * audio. prepareInput then opens an input and lets completeInput add what depends on its rate and
 * length: the key and the automation in samples. A caller with a source of its own fills in the
 * source and rate and calls completeInput directly. jobFor joins plan and input into the job that
 * renderInto streams through the engine to the writer.
 */
#include "FileRender.h"
#include "AudioWriters.h"
#include "GateSpecs.h"
#include "RenderErrors.h"
#include "SettingValues.h"
#include "ShellConfig.h"

#include <algorithm>
#include <cmath>

namespace vt::render
{
namespace
{
juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

juce::String settingIds (const std::vector<vt::ParamSpec>& specs)
{
    juce::StringArray ids;
    for (const auto& s : specs) ids.add (s.id);
    return ids.joinIntoString (", ");
}

// The automation at this file's rate, in time order (equal times in the order given).
std::vector<SettingChange> automationAt (const RenderPlan& plan, double sampleRate, juce::int64 length, juce::StringArray& notes)
{
    std::vector<SettingChange> changes;
    for (const auto& a : plan.automation)
    {
        const int index = indexOf (plan.specs, a.id);   // checked by makePlan
        // The same text was read in makePlan, which already noted a limited value, so the limit is
        // not reported again for each file.
        const auto read = readSetting (plan.specs[(size_t) index], a.value);
        const auto sample = automationSample (a.time, sampleRate, a.origin);
        // The last sample is length - 1, so in a file of 48000 samples a change at 48000 is
        // already past the end. It is noted but stays in the list.
        if (sample >= length) notes.add (a.origin + ": sample " + juce::String (sample) + " is past the input's end; it changes nothing");
        changes.push_back ({ sample, index, read.value });
    }
    // Equal times keep the order given (a plain sort with the order as the tie-break: clang
    // warns about the temporary buffer stable_sort takes in this standard library).
    std::vector<size_t> order (changes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts positions rather than the changes themselves. Changes at samples 480, 0 and 480 give
    // the order 1, 0, 2, so the later of two equal moves still comes last.
    std::sort (order.begin(), order.end(),
               [&] (size_t x, size_t y) { return changes[x].sample != changes[y].sample ? changes[x].sample < changes[y].sample : x < y; });
    std::vector<SettingChange> sorted;
    for (auto i : order) sorted.push_back (changes[i]);
    return sorted;
}

// Needs in.sampleRate and in.source already set, as the key is compared with both. With no key,
// keySource stays null, and renderInto passes that null on.
void openKey (const RenderPlan& plan, PreparedInput& in, const juce::String& inputName)
{
    if (plan.key == juce::File()) return;
    in.key = openAudioFile (plan.key);
    for (const auto& w : in.key.warnings) in.warnings.add (w);
    const double keyRate = in.key.reader->sampleRate;
    // The rates must match exactly because nothing here resamples the key; its samples are paired
    // with the input's one for one.
    if (! juce::exactlyEqual (keyRate, in.sampleRate))
        throw FileError (("the key " + quoted (plan.key) + " runs at " + juce::String (keyRate, 0) + " Hz and " + inputName + " at "
                          + juce::String (in.sampleRate, 0) + " Hz; give a key of the input's rate")
                             .toStdString());
    const auto inputLength = in.source->length();
    const auto keyLength = in.key.reader->lengthInSamples;
    // A different length is only a warning. At 48000 Hz, a key of 96000 samples beside an input of
    // 144000 is reported as 1.000 s shorter.
    if (keyLength != inputLength)
        in.warnings.add ("the key " + quoted (plan.key) + " is "
                         + juce::String ((double) std::abs (keyLength - inputLength) / in.sampleRate, 3) + " s "
                         + (keyLength < inputLength ? "shorter than " + inputName + "; silence follows its end"
                                                    : "longer than " + inputName + "; its end is not used"));
    in.keySource = std::make_unique<ReaderSource> (*in.key.reader, quoted (plan.key));
}
}   // namespace

// The order of this list gives settings their meaning: plan.settings and the index in each
// SettingChange both count positions in it.
std::vector<vt::ParamSpec> specsFor (EngineMode mode) { return mode == EngineMode::lite ? makeShellConfig().params : gate::gateSpecs(); }

// The match is exact, and the first one wins. Callers must test for -1 before using the result as
// an index.
int indexOf (const std::vector<vt::ParamSpec>& specs, const juce::String& id)
{
    for (size_t i = 0; i < specs.size(); ++i)
        if (specs[i].id == id) return (int) i;
    return -1;
}

RenderPlan makePlan (const RenderOptions& options, const OutputFormat& format, juce::StringArray& notes)
{
    RenderPlan plan;
    plan.mode = options.mode;
    plan.specs = specsFor (options.mode);
    plan.settings = resolveSettings (plan.specs, options.settings, notes);
    plan.format = format;
    plan.blockSize = options.blockSize;
    plan.alignLatency = options.alignLatency;
    plan.key = options.key;
    plan.automation = options.automation;

    // Every move is read before any file is opened: a mistake in one is the command line's.
    for (const auto& a : plan.automation)
    {
        const int index = indexOf (plan.specs, a.id);
        if (index < 0)
            throw UsageError ((a.origin + ": unknown setting '" + a.id + "'; the settings are " + settingIds (plan.specs)).toStdString());
        const auto& spec = plan.specs[(size_t) index];
        const auto read = readSetting (spec, a.value);
        if (read.limited) notes.add (a.origin + ": " + a.id + " '" + a.value.trim() + "' limited to " + describeValue (spec, read.value));
    }

    // Giving a key switches the external key on; asking for the external key without giving
    // one would render as if nothing had been asked.
    if (const int ext = indexOf (plan.specs, "ext"); ext >= 0)
    {
        const auto& spec = plan.specs[(size_t) ext];
        // Tells an ext=off that was typed from one that is merely the default: a key may override
        // the default but not the user's word.
        const bool extGiven
            = std::any_of (options.settings.begin(), options.settings.end(), [] (const SettingText& t) { return t.id == "ext"; });
        bool extMovedOn = false;
        // One move that turns ext on is enough, at whatever time, since the key is then used for
        // part of the render. Values above 0.5 count as on.
        for (const auto& a : options.automation)
            if (a.id == "ext" && readSetting (spec, a.value).value > 0.5f) extMovedOn = true;
        auto& extValue = plan.settings[(size_t) ext];
        // Must come before the two checks below. A key without ext gives 1 here and passes both; a
        // key with ext=off stays at 0 and is refused unless a move turns it on later.
        if (options.key != juce::File() && ! extGiven) extValue = 1.0f;
        if (options.key == juce::File() && (extValue > 0.5f || extMovedOn))
            throw UsageError ("ext=on takes its key from a file: give it with --key FILE");
        if (options.key != juce::File() && extValue <= 0.5f && ! extMovedOn)
            throw UsageError ("--key gives a key that ext=off leaves unused");
    }
    return plan;
}

void completeInput (const RenderPlan& plan, PreparedInput& in, const juce::String& inputName)
{
    openKey (plan, in, inputName);
    in.automation = automationAt (plan, in.sampleRate, in.source->length(), in.notes);
}

PreparedInput prepareInput (const RenderPlan& plan, const juce::File& input)
{
    PreparedInput in;
    in.opened = openAudioFile (input);
    in.sampleRate = in.opened.reader->sampleRate;
    in.description = in.opened.formatName;
    // The source is given the reader by reference while in.opened keeps owning it. Moving the
    // PreparedInput leaves the reader where it is on the heap, so the reference holds.
    in.source = std::make_unique<ReaderSource> (*in.opened.reader, quoted (input));
    // Assigned before completeInput, which appends the key's warnings; the other way round, this
    // line would wipe them out.
    in.warnings = in.opened.warnings;
    completeInput (plan, in, quoted (input));
    return in;
}

// The automation comes from the input, not the plan: the plan holds the moves as text, the input
// holds them as samples at its own rate.
RenderJob jobFor (const RenderPlan& plan, const PreparedInput& in, bool traceGain)
{
    RenderJob job;
    job.mode = plan.mode;
    job.settings = plan.settings;
    job.blockSize = plan.blockSize;
    job.alignLatency = plan.alignLatency;
    job.traceGain = traceGain;
    job.automation = in.automation;
    return job;
}

// The writer works on the file that writeFileSafely hands in, but is given the name of `output`,
// so messages show the path the user asked for. The writer lives inside the callback and is gone
// before that call goes on.
int renderInto (const juce::File& output, PreparedInput& in, const RenderJob& job, PlotTrace* trace,
                const std::function<void (double)>& progress, const OutputFormat& format)
{
    RenderResult result;
    writeFileSafely (output, [&] (const juce::File& file) {
        AudioFileWriter writer (file, quoted (output), in.sampleRate, in.source->channels(), format);
        RenderSinks sinks;
        sinks.output = [&] (const juce::AudioBuffer<float>& b, int start, int n) { writer.write (b, start, n); };
        sinks.plot = trace;
        sinks.progress = progress;
        result = renderStream (*in.source, in.sampleRate, job, sinks, in.keySource.get());
        // Reached only when the whole stream has rendered; an exception from renderStream skips it
        // and leaves through writeFileSafely.
        writer.finish();
    });
    return result.latency;
}

juce::String engineText (const RenderPlan& plan)
{
    juce::StringArray settingTexts;
    // The shell's settings are all listed, the whole engine's only where they differ from their
    // defaults. A setting given explicitly at its default value is therefore not named.
    for (size_t i = 0; i < plan.specs.size(); ++i)
        if (plan.mode == EngineMode::lite || ! juce::exactlyEqual (plan.settings[i], plan.specs[i].def))
            settingTexts.add (plan.specs[i].id + " " + describeValue (plan.specs[i], plan.settings[i]));
    if (plan.mode == EngineMode::lite) return "plug-in shell: " + settingTexts.joinIntoString (", ");
    return "whole gate engine: "
           + (settingTexts.isEmpty() ? juce::String ("defaults") : settingTexts.joinIntoString (", ") + ", the rest at defaults");
}

juce::String nonFiniteWarning (const PreparedInput& in, const juce::File& input)
{
    // There is no reader when the source was supplied by the caller rather than opened from a
    // file, and then there is nothing to count.
    if (in.opened.reader == nullptr) return {};
    juce::StringArray found;
    if (in.opened.reader->nonFiniteSamples() > 0)
        found.add (juce::String (in.opened.reader->nonFiniteSamples()) + " samples of " + quoted (input)
                   + " were not numbers and were read as silence");
    // Only a DecodedAudioReader keeps a count of undecoded frames, so other readers fail the cast
    // and skip this part.
    if (auto* decoded = dynamic_cast<const DecodedAudioReader*> (in.opened.reader.get());
        decoded != nullptr && decoded->undecodedFrames() > 0)
        found.add ("up to " + juce::String (decoded->undecodedFrames()) + " frames of " + quoted (input)
                   + " could not be decoded and were rendered as silence");
    return found.joinIntoString ("; ");
}

}   // namespace vt::render
