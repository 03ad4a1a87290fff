/*
 * Runs shell commands as child processes and brings back their exit code, output and peak memory,
 * and gives tests audio files, measurements and scratch folders to check the results with.
 * runRenderer only builds a quoted command line; runScript spawns it, waits for it and collects
 * what it wrote. Output travels through two temporary files beside the working folder, which can
 * be read only once the child has ended.
 */
#include "RenderTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace vt::test
{
namespace
{
// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
juce::String shellQuoted (const juce::String& s) { return "'" + s.replace ("'", "'\\''") + "'"; }

juce::String rendererPath()
{
    const char* path = std::getenv ("VT_RENDERER");
    return path != nullptr ? juce::String (path) : juce::String ("vantrel-gate-render");
}
}   // namespace

RunResult runScript (const juce::File& folder, const juce::String& script)
{
    // Kept beside the folder, not in it, so that ScratchFolder::names() sees only what the script
    // left there.
    const auto out = folder.getSiblingFile (folder.getFileName() + ".stdout");
    const auto err = folder.getSiblingFile (folder.getFileName() + ".stderr");
    // The braces make the redirections cover the whole script without starting a subshell, so an
    // exec inside still replaces the spawned shell itself.
    const juce::String command = "cd " + shellQuoted (folder.getFullPathName()) + " && { " + script + "; } >"
                                 + shellQuoted (out.getFullPathName()) + " 2>" + shellQuoted (err.getFullPathName()) + " </dev/null";

    // The shell execs the renderer, so the child's own resource use is the renderer's.
    const char* argv[] = { "sh", "-c", command.toRawUTF8(), nullptr };
    pid_t pid = 0;
    RunResult r;
    // A failed spawn returns the defaults; their exit code of -1 cannot be mistaken for a real
    // one.
    if (posix_spawn (&pid, "/bin/sh", nullptr, nullptr, const_cast<char**> (argv), environ) != 0) return r;
    int status = 0;
    struct rusage usage {};
    // A signal to the test process can interrupt the wait, which then has to start again or the
    // child's status would be lost.
    while (wait4 (pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    // Death by signal is reported the way shells do it: SIGTERM, number 15, gives 143.
    r.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    r.peakKilobytes = usage.ru_maxrss;
    r.out = out.loadFileAsString();
    r.err = err.loadFileAsString();
    out.deleteFile();
    err.deleteFile();
    return r;
}

juce::String rendererCommand() { return shellQuoted (rendererPath()); }

RunResult runRenderer (const juce::File& folder, const juce::StringArray& args, const juce::String& shellPrefix)
{
    // The prefix needs its own separator at the end, as in "ulimit -f 200;". Limits and ignored
    // signals set there survive the exec.
    juce::String command = shellPrefix + " exec " + rendererCommand();
    for (const auto& a : args) command << " " << shellQuoted (a);
    return runScript (folder, command);
}

Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio a;
    // An unreadable file gives zero samples at rate 0, so a comparison of lengths fails instead of
    // the test crashing.
    if (reader == nullptr) return a;
    a.rate = reader->sampleRate;
    a.bits = (int) reader->bitsPerSample;
    a.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&a.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return a;
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate, int bits, bool aiff)
{
    // FileOutputStream continues at the end of an existing file, so an older one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (aiff) format = std::make_unique<juce::AiffAudioFormat>();
    else format = std::make_unique<juce::WavAudioFormat>();
    // The writer takes over the stream, and its destruction on return completes the file.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) samples.getNumChannels(), bits, {}, 0));
    writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

double rmsDb (const juce::AudioBuffer<float>& b, double rate, double from, double to)
{
    // Both ends are clamped to the buffer, so a range wholly outside it is empty and gives -200.
    const int a = juce::jlimit (0, b.getNumSamples(), (int) std::lround (from * rate));
    const int e = juce::jlimit (0, b.getNumSamples(), (int) std::lround (to * rate));
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = a; i < e; ++i) sum += (double) b.getSample (c, i) * b.getSample (c, i);
    const double n = (double) std::max (1, (e - a) * b.getNumChannels());
    // The factor is 10 because this is a mean square: a constant 0.5 gives 10 * log10 (0.25),
    // about -6 dB.
    return sum > 0.0 ? 10.0 * std::log10 (sum / n) : -200.0;
}

int firstAbove (const juce::AudioBuffer<float>& b, float level)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < b.getNumChannels(); ++c)
            if (std::abs (b.getSample (c, i)) > level) return i;
    return -1;
}

int reportedLatency (const juce::String& summary)
{
    const auto line = summary.fromFirstOccurrenceOf ("latency: ", false, false);
    return line.isEmpty() ? -1 : line.getIntValue();
}

ScratchFolder::ScratchFolder()
    : dir (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vt-render-test", {}, false))
{
    dir.createDirectory();
}

ScratchFolder::~ScratchFolder() { dir.deleteRecursively(); }

juce::StringArray ScratchFolder::names() const
{
    juce::StringArray out;
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        out.add (f.getFileName());
    // The first pass skips hidden files; this one adds dot files such as a leftover .out.wav.part,
    // without listing a name twice.
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, ".*")) out.addIfNotAlreadyThere (f.getFileName());
    out.sort (false);
    return out;
}

}   // namespace vt::test
