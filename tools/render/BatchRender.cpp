/*
 * Renders a list of inputs into one folder on a small pool of threads. What concerns the batch as
 * a whole (format, plan, folder, clashing output names) is settled first on the calling thread and
 * throws from there; after that a failure belongs to one file and is kept in its FileOutcome.
 * Workers draw indices from a shared atomic counter and write to the outcome of their own index,
 * so the outcomes need no lock. They meet in BatchProgress, whose mutex guards the terminal line.
 * The table and exit code are made once all workers have been joined.
 */
#include "BatchRender.h"
#include "AudioFiles.h"
#include "FileRender.h"
#include "Interruption.h"
#include "RenderErrors.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace vt::render
{
namespace
{
juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

struct FileOutcome
{
    juce::File input, output;
    // Set as the last step of a render, so an exception at any point before it leaves the file
    // counted as failed.
    bool done = false;
    juce::String error;
    double seconds = 0.0;
    juce::String description;
};

// The batch's one line on stderr: drawn only when stderr is a terminal, cleared before
// any other line is printed so that messages never land inside it.
class BatchProgress
{
public:
    BatchProgress (int files, bool quiet) : count (files), shown (! quiet && isatty (fileno (stderr)) != 0), parts ((size_t) files, 0.0) {}

    void update (int file, double fraction)
    {
        std::lock_guard<std::mutex> lock (mutex);
        parts[(size_t) file] = fraction;
        draw();
    }

    // A failed file also gets its full share, so the bar reaches 100% once all files are settled,
    // whatever their results.
    void finished (int file, bool ok)
    {
        std::lock_guard<std::mutex> lock (mutex);
        parts[(size_t) file] = 1.0;
        (ok ? done : failed) += 1;
        draw();
    }

    // A line of its own (an error or a warning), printed above the bar.
    void say (const juce::String& line)
    {
        std::lock_guard<std::mutex> lock (mutex);
        clear();
        std::cerr << line << "\n";
        std::cerr.flush();
        // Forgets the drawn state, or draw() would find nothing changed and leave the line blank.
        lastState = -1;
        draw();
    }

    // From here on draw() and clear() print nothing, so the table that follows is not mixed with
    // the bar.
    void close()
    {
        std::lock_guard<std::mutex> lock (mutex);
        clear();
        shown = false;
    }

private:
    void clear()
    {
        if (shown && lastState >= 0) std::fprintf (stderr, "\r%*s\r", 78, "");
    }

    // The caller holds the mutex, as for clear().
    void draw()
    {
        if (! shown) return;
        double sum = 0.0;
        for (auto p : parts) sum += p;
        // Each file weighs the same, whatever its length: four files at 1, 0.5, 0 and 0 give 100 *
        // 1.5 / 4 = 37%, and 37 * 30 / 100 = 11 marks in the bar.
        const int percent = juce::jlimit (0, 100, (int) (100.0 * sum / std::max (count, 1)));
        // Packs the three numbers shown into one, so that frequent updates which change none of
        // them print nothing: 42%, 3 done and 1 failed make 42003001.
        const int state = (percent * 1000 + done) * 1000 + failed;
        if (state == lastState) return;
        lastState = state;
        constexpr int width = 30;
        char bar[width + 1];
        for (int i = 0; i < width; ++i) bar[i] = i < percent * width / 100 ? '#' : '.';
        bar[width] = 0;
        std::fprintf (stderr, "\rrendering %d files [%s] %3d%%  %d done, %d failed", count, bar, percent, done, failed);
        std::fflush (stderr);
    }

    std::mutex mutex;
    int count;
    bool shown;
    std::vector<double> parts;
    int done = 0, failed = 0, lastState = -1;   // what the line shows; -1: nothing
};

juce::String lengthText (const FileOutcome& o) { return o.done ? juce::String (o.seconds, 2) + " s" : juce::String ("-"); }

void printTable (const std::vector<FileOutcome>& outcomes)
{
    // The length of the heading "input", the least the column can be.
    int nameWidth = 5;
    for (const auto& o : outcomes) nameWidth = std::max (nameWidth, o.input.getFileName().length());
    std::cout << juce::String ("input").paddedRight (' ', nameWidth) << "  result  " << juce::String ("length").paddedLeft (' ', 10)
              << "  output\n";
    int failures = 0;
    for (const auto& o : outcomes)
    {
        failures += o.done ? 0 : 1;
        std::cout << o.input.getFileName().paddedRight (' ', nameWidth) << "  " << (o.done ? "done  " : "FAILED") << "  "
                  << lengthText (o).paddedLeft (' ', 10) << "  " << (o.done ? o.output.getFullPathName() : o.error) << "\n";
    }
    std::cout << (int) outcomes.size() - failures << " of " << (int) outcomes.size() << " files rendered"
              << (failures > 0 ? ", " + juce::String (failures) + " failed" : juce::String()) << "\n";
}
}   // namespace

int runBatch (const RenderOptions& options)
{
    const auto format = chooseOutputFormat (options.formatText, options.bitsPerSample, {});
    juce::StringArray notes;
    const auto plan = makePlan (options, format, notes);

    const auto folder = options.outputFolder;
    if (! folder.isDirectory() && ! folder.createDirectory()) throw FileError (("cannot make the folder " + quoted (folder)).toStdString());

    std::vector<FileOutcome> outcomes;
    for (const auto& input : options.inputs)
    {
        FileOutcome o;
        o.input = input;
        o.output = folder.getChildFile (input.getFileNameWithoutExtension() + "." + format.extension());
        // The folder and extension of an input are dropped from its output name, so a/kick.wav and
        // b/kick.aiff clash. Caught here, before a worker starts, or one result would replace the
        // other.
        for (const auto& earlier : outcomes)
            if (earlier.output == o.output)
                throw UsageError (
                    ("two inputs would be written as " + quoted (o.output) + ": " + quoted (earlier.input) + " and " + quoted (input))
                        .toStdString());
        outcomes.push_back (o);
    }
    for (const auto& note : notes) std::cerr << "note: " << note << "\n";

    const int count = (int) outcomes.size();
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1. There
    // are no more workers than files: 3 files on 8 cores get 3.
    const int jobs = juce::jlimit (1, count, options.jobs > 0 ? options.jobs : (int) std::max (1u, std::thread::hardware_concurrency()));
    BatchProgress progress (count, options.quiet);
    std::atomic<int> next { 0 };
    std::atomic<int> stoppedBy { 0 };

    // Runs on a worker. Failures are turned into o.error here because an exception leaving a
    // std::thread would terminate the whole program. `outcomes` must keep its size while workers
    // run, as `o` refers into it.
    auto renderOne = [&] (int i) {
        auto& o = outcomes[(size_t) i];
        try
        {
            // Compared with all inputs, not just this one, since another worker may be reading the
            // file this output would replace. It fails this file alone.
            for (const auto& input : options.inputs)
                if (isSameFile (input, o.output))
                    throw FileError (("the output " + quoted (o.output) + " would overwrite the input " + quoted (input)).toStdString());
            if (options.key != juce::File() && isSameFile (options.key, o.output))
                throw FileError (("the output " + quoted (o.output) + " would overwrite the key").toStdString());
            auto in = prepareInput (plan, o.input);
            for (const auto& w : in.warnings) progress.say ("warning: " + w);
            for (const auto& n : in.notes) progress.say ("note: " + n);
            renderInto (o.output, in, jobFor (plan, in, false), nullptr, [&] (double f) { progress.update (i, f); }, format);
            if (const auto w = nonFiniteWarning (in, o.input); w.isNotEmpty()) progress.say ("warning: " + w);
            o.seconds = (double) in.source->length() / in.sampleRate;
            o.done = true;
        }
        catch (const Interrupted& e)
        {
            // Makes the other workers stop taking new files; the signal is rethrown after the
            // join.
            stoppedBy = e.signal;
            o.error = "stopped";
        }
        catch (const std::bad_alloc&)
        {
            o.error = "not enough memory for this file";
        }
        catch (const std::exception& e)   // FileError, and UsageError for automation this file cannot take
        {
            o.error = e.what();
        }
        // Once a signal has come, single errors are not printed: the run ends as interrupted
        // instead.
        if (! o.done && stoppedBy == 0) progress.say ("vantrel-gate-render: " + o.error);
        progress.finished (i, o.done);
    };

    std::vector<std::thread> workers;
    for (int w = 0; w < jobs; ++w)
        workers.emplace_back ([&] {
            // The stop flag is tested before an index is taken, and next++ hands out each index
            // once. With 3 files and 2 workers, 0, 1 and 2 are rendered, and drawing 3 and 4 ends
            // the two loops.
            for (int i; stoppedBy == 0 && (i = next++) < count;) renderOne (i);
        });
    for (auto& w : workers) w.join();
    progress.close();

    // Thrown after the join, because destroying a thread that is still joinable would terminate
    // the program.
    if (stoppedBy != 0) throw Interrupted (stoppedBy);
    if (! options.quiet) printTable (outcomes);
    return std::all_of (outcomes.begin(), outcomes.end(), [] (const auto& o) { return o.done; }) ? exitOk : exitFileError;
}

}   // namespace vt::render
