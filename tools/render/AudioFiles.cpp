#include "AudioFiles.h"
#include "Interruption.h"
#include "RenderErrors.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vt::render
{
namespace
{
constexpr double lowestRate = 8000.0;
constexpr double highestRate = 384000.0;

[[noreturn]] void fail (const juce::String& message) { throw FileError (message.toStdString()); }

juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

// The file a write to `target` lands on: links followed to the file they lead to (one that
// does not exist yet included), each relative link read from its own folder, and that
// file's folder with every link and ".." in it resolved, so that the hidden file made
// beside it is renamed within one folder.
juce::File finalTarget (const juce::File& target)
{
    constexpr int maxLinks = 40;   // as the system's own limit on a chain of links
    std::string path = target.getFullPathName().toStdString();
    for (int links = 0;; ++links)
    {
        struct stat st {};
        if (::lstat (path.c_str(), &st) != 0 || ! S_ISLNK (st.st_mode))
            break;
        if (links == maxLinks)
            fail ("cannot write " + quoted (target) + ": too many links on the way");
        std::vector<char> to ((size_t) st.st_size + PATH_MAX + 1);
        const auto length = ::readlink (path.c_str(), to.data(), to.size() - 1);
        if (length <= 0)
            fail ("cannot read the link " + juce::String (path) + ": " + juce::String (std::strerror (errno)));
        const std::string link (to.data(), (size_t) length);
        path = link.front() == '/' ? link : path.substr (0, path.rfind ('/') + 1) + link;
    }

    const auto slash = path.rfind ('/');
    const auto name = path.substr (slash + 1);
    char folder[PATH_MAX];
    if (::realpath (slash == 0 ? "/" : path.substr (0, slash).c_str(), folder) == nullptr)
        fail ("cannot write " + quoted (target) + ": the folder does not exist");
    if (name.empty() || name == "." || name == "..")
        fail ("cannot write " + quoted (target) + ": it is a folder");
    return juce::File (juce::String::fromUTF8 (folder)).getChildFile (juce::String::fromUTF8 (name.c_str()));
}

// Removes the hidden file unless it was renamed into place.
struct TemporaryGuard
{
    juce::File file;
    ~TemporaryGuard() { if (file != juce::File()) file.deleteFile(); }
};
} // namespace

OpenedAudio openAudioStream (std::unique_ptr<juce::InputStream> in, const juce::String& name)
{
    AudioHeader header;
    try
    {
        header = readAudioHeader (*in);
    }
    catch (const NotAudioError&)
    {
        fail (name + " is not a WAV or AIFF file this program can read (unsupported format or damaged file)");
    }
    catch (const DamagedHeaderError& e)
    {
        fail (name + " is damaged: " + e.what());
    }

    if (header.channels > 2)
        fail (name + " has " + juce::String (header.channels) + " channels; only mono and stereo are supported");
    if (! (header.sampleRate >= lowestRate && header.sampleRate <= highestRate))
        fail (name + " runs at " + juce::String ((juce::int64) header.sampleRate) + " Hz; the engine takes 8000 to 384000 Hz");

    OpenedAudio opened;
    if (header.frames < header.declaredFrames)
        opened.warnings.add (name + " claims " + juce::String (header.declaredFrames) + " frames but holds "
                             + juce::String (header.frames) + "; rendering those");
    opened.reader = std::make_unique<CheckedAudioReader> (in.release(), header);
    return opened;
}

OpenedAudio openAudioFile (const juce::File& file)
{
    if (file.isDirectory())
        fail (quoted (file) + " is a folder, not an audio file");
    if (! file.existsAsFile())
        fail ("input file " + quoted (file) + " does not exist");

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        fail ("cannot open " + quoted (file) + ": " + stream->getStatus().getErrorMessage());
    return openAudioStream (std::move (stream), quoted (file));
}

juce::String writeFailure (const juce::String& name, int error)
{
    return "writing " + name + " failed: "
           + (error != 0 ? juce::String (std::strerror (error)) : juce::String ("the file on disk is incomplete"));
}

WavFileWriter::WavFileWriter (const juce::File& f, const juce::String& n, double sampleRate, int channelCount,
                              int bitsPerSample)
    : file (f), name (n), channels (channelCount), bits (bitsPerSample)
{
    auto out = std::make_unique<SystemFileOutput> (file);
    if (! out->opened())
        fail (writeFailure (name, out->error()));
    stream = out.get();
    writer.reset (juce::WavAudioFormat().createWriterFor (out.get(), sampleRate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        fail ("writing " + name + " failed: no WAV of " + juce::String (bits) + " bits at this rate");
    out.release();   // the writer owns it now
}

WavFileWriter::~WavFileWriter() = default;

void WavFileWriter::failed() const { fail (writeFailure (name, stream->error())); }

void WavFileWriter::write (const juce::AudioBuffer<float>& samples, int start, int length)
{
    if (! writer->writeFromAudioSampleBuffer (samples, start, length) || stream->error() != 0)
        failed();
    written += length;
}

void WavFileWriter::finish()
{
    if (! writer->flush() || stream->error() != 0)
        failed();
    writer.reset();
    stream = nullptr;

    std::unique_ptr<juce::AudioFormatReader> check (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));
    const auto dataBytes = written * channels * (bits / 8);
    if (check == nullptr || (int) check->numChannels != channels || check->lengthInSamples != written
        || (int) check->bitsPerSample != bits || file.getSize() < dataBytes)
        fail (writeFailure (name, 0));
}

void writeFileSafely (const juce::File& target, const std::function<void (const juce::File&)>& writeTo)
{
    const auto file = finalTarget (target);
    const auto folder = file.getParentDirectory();
    if (file.isDirectory())
        fail ("cannot write " + quoted (target) + ": it is a folder");

    TemporaryGuard temporary { folder.getNonexistentChildFile ("." + file.getFileName() + ".part", {}, false) };
    if (! temporary.file.create())
        fail ("cannot write in " + quoted (folder) + ": " + juce::String (std::strerror (errno)));

    // A file being replaced keeps its permissions, set before any byte is written: a
    // private file is never readable by others, not even while the new one is written.
    struct stat old {};
    if (::stat (file.getFullPathName().toRawUTF8(), &old) == 0
        && ::chmod (temporary.file.getFullPathName().toRawUTF8(), old.st_mode & 07777) != 0)
        fail ("cannot give " + quoted (temporary.file) + " the permissions of " + quoted (file) + ": "
              + juce::String (std::strerror (errno)));
    writeTo (temporary.file);
    throwIfInterrupted();

    if (std::rename (temporary.file.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        fail ("cannot put " + quoted (target) + " in place: " + juce::String (std::strerror (errno)));
    temporary.file = juce::File();
}

void writeWavFile (const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate,
                   int bitsPerSample)
{
    writeFileSafely (target, [&] (const juce::File& file)
    {
        WavFileWriter writer (file, quoted (target), sampleRate, samples.getNumChannels(), bitsPerSample);
        writer.write (samples, 0, samples.getNumSamples());
        writer.finish();
    });
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    struct stat sa {}, sb {};
    return stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace vt::render
