#include "AudioFiles.h"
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
// Long enough for hours of audio, short enough that one buffer's index stays an int.
constexpr juce::int64 maxSamples = (juce::int64) 1 << 30;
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

LoadedAudio readAudioFile (const juce::File& file)
{
    if (file.isDirectory())
        fail (quoted (file) + " is a folder, not an audio file");
    if (! file.existsAsFile())
        fail ("input file " + quoted (file) + " does not exist");

    juce::FileInputStream probe (file);
    if (probe.failedToOpen())
        fail ("cannot open " + quoted (file) + ": " + probe.getStatus().getErrorMessage());

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        fail (quoted (file) + " is not a WAV or AIFF file this program can read (unsupported format or damaged file)");

    const auto channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
        fail (quoted (file) + " has " + juce::String (channels) + " channels; only mono and stereo are supported");
    if (! (reader->sampleRate >= lowestRate && reader->sampleRate <= highestRate))
        fail (quoted (file) + " runs at " + juce::String (reader->sampleRate) + " Hz; the engine takes 8000 to 384000 Hz");
    if (reader->lengthInSamples < 0 || reader->lengthInSamples > maxSamples)
        fail (quoted (file) + " is too long (" + juce::String (reader->lengthInSamples) + " samples)");

    LoadedAudio loaded;
    loaded.sampleRate = reader->sampleRate;
    loaded.formatName = reader->getFormatName();
    loaded.samples.setSize (channels, (int) reader->lengthInSamples);
    loaded.samples.clear();
    if (reader->lengthInSamples > 0
        && ! reader->read (&loaded.samples, 0, (int) reader->lengthInSamples, 0, true, channels > 1))
        fail ("cannot read the audio in " + quoted (file) + " (the file is damaged)");
    return loaded;
}

void writeFileSafely (const juce::File& target, const std::function<bool (const juce::File&)>& writeTo)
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
    if (! writeTo (temporary.file))
        fail ("writing " + quoted (target) + " failed (disk full or not writable?)");

    if (std::rename (temporary.file.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        fail ("cannot put " + quoted (target) + " in place: " + juce::String (std::strerror (errno)));
    temporary.file = juce::File();
}

void writeWavFile (const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate,
                   int bitsPerSample)
{
    const int channels = samples.getNumChannels();
    const int length = samples.getNumSamples();

    writeFileSafely (target, [&] (const juce::File& file)
    {
        {
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            if (stream->failedToOpen())
                return false;
            auto* rawStream = stream.get();
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
                rawStream, sampleRate, (unsigned int) channels, bitsPerSample, {}, 0));
            if (writer == nullptr)
                return false;
            stream.release();   // the writer owns it now
            if (! writer->writeFromAudioSampleBuffer (samples, 0, length) || ! writer->flush()
                || rawStream->getStatus().failed())
                return false;
        }
        // The writer patches the header as it closes, where it cannot report a failure:
        // read the header back and check that every sample made it to disk.
        std::unique_ptr<juce::AudioFormatReader> check (
            juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));
        const auto dataBytes = (juce::int64) length * channels * (bitsPerSample / 8);
        return check != nullptr && (int) check->numChannels == channels && check->lengthInSamples == length
               && (int) check->bitsPerSample == bitsPerSample && file.getSize() >= dataBytes;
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
