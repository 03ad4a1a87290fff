#include "AudioFiles.h"
#include "AudioWriters.h"
#include "CompressedFormats.h"
#include "Interruption.h"
#include "RenderErrors.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <optional>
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
        if (::lstat (path.c_str(), &st) != 0 || ! S_ISLNK (st.st_mode)) break;
        if (links == maxLinks) fail ("cannot write " + quoted (target) + ": too many links on the way");
        std::vector<char> to ((size_t) st.st_size + PATH_MAX + 1);
        const auto length = ::readlink (path.c_str(), to.data(), to.size() - 1);
        if (length <= 0) fail ("cannot read the link " + juce::String (path) + ": " + juce::String (std::strerror (errno)));
        const std::string link (to.data(), (size_t) length);
        path = link.front() == '/' ? link : path.substr (0, path.rfind ('/') + 1) + link;
    }

    const auto slash = path.rfind ('/');
    const auto name = path.substr (slash + 1);
    char folder[PATH_MAX];
    if (::realpath (slash == 0 ? "/" : path.substr (0, slash).c_str(), folder) == nullptr)
        fail ("cannot write " + quoted (target) + ": the folder does not exist");
    if (name.empty() || name == "." || name == "..") fail ("cannot write " + quoted (target) + ": it is a folder");
    return juce::File (juce::String::fromUTF8 (folder)).getChildFile (juce::String::fromUTF8 (name.c_str()));
}

// Removes the hidden file unless it was renamed into place.
struct TemporaryGuard
{
    juce::File file;
    ~TemporaryGuard()
    {
        if (file != juce::File()) file.deleteFile();
    }
};
}   // namespace

namespace
{
struct Sniffed
{
    std::optional<CompressedFormat> format;
    juce::String otherCodec;   // an Ogg stream of another codec than Vorbis
};

// What a stream that is neither WAV nor AIFF starts as.
Sniffed sniffCompressed (juce::InputStream& in)
{
    juce::uint8 b[96] = {};
    in.setPosition (0);
    const int n = in.read (b, (int) sizeof (b));
    auto starts = [&] (int at, const char* text) {
        const auto length = (int) std::strlen (text);
        return at + length <= n && std::memcmp (b + at, text, (size_t) length) == 0;
    };
    if (starts (0, "fLaC")) return { CompressedFormat::flac, {} };
    if (starts (0, "OggS"))
    {
        // The first packet, after the page's 27 bytes and its segment table, names the codec.
        const int packet = n > 26 ? 27 + b[26] : n;
        if (starts (packet, "\x01vorbis")) return { CompressedFormat::oggVorbis, {} };
        return { std::nullopt, starts (packet, "OpusHead") ? "Opus"
                               : starts (packet,
                                         "\x7f"
                                         "FLAC")
                                   ? "FLAC"
                                   : "an unknown codec" };
    }
    if (starts (0, "ID3") || (n >= 2 && b[0] == 0xff && (b[1] & 0xe0) == 0xe0)) return { CompressedFormat::mp3, {} };
    return {};
}

// An MP3 file says its length only as an estimate (from its size, or a count of frames an
// encoder may have got wrong): the frames that decode are counted in a pass of their own.
// The smallest step divides every MPEG frame length (384, 576, 1152), so a read either
// fills completely or finds the end.
juce::int64 mp3Frames (juce::AudioFormatReader& decoder, juce::int64 streamBytes)
{
    constexpr int step = 192;
    float left[step], right[step];
    int* planes[2] = { reinterpret_cast<int*> (left), reinterpret_cast<int*> (right) };
    // A bound no real stream reaches (a frame of 1152 samples takes at least 24 bytes), in
    // case a damaged one kept the decoder going.
    const auto most = (std::max<juce::int64> (streamBytes, 0) / 24 + 1) * 1152;
    juce::int64 frames = 0;
    while (frames < most && decoder.readSamples (planes, (int) decoder.numChannels, 0, frames, step)) frames += step;
    return frames;
}

OpenedAudio openCompressed (CompressedFormat format, const StreamOpener& open, const juce::String& name)
{
    const auto kind = formatName (format);
    auto decoder = openCompressedReader (format, open());
    if (decoder == nullptr || decoder->numChannels == 0 || decoder->bitsPerSample < 4 || decoder->bitsPerSample > 32)
        fail (name + " is a damaged " + kind + ": its audio cannot be decoded");
    const auto described = name + " (" + kind + ")";
    if (decoder->numChannels > 2)
        fail (described + " has " + juce::String (decoder->numChannels) + " channels; only mono and stereo are supported");
    if (! (decoder->sampleRate >= lowestRate && decoder->sampleRate <= highestRate))
        fail (described + " runs at " + juce::String ((juce::int64) decoder->sampleRate) + " Hz; the engine takes 8000 to 384000 Hz");

    // The length the stream gives, and what really decodes: a pass of the codec's own, or
    // for an MP3 (whose header only estimates) a pass of JUCE's reader, made anew after it.
    const auto claimed = decoder->lengthInSamples;
    juce::int64 frames = 0;
    if (format == CompressedFormat::mp3)
    {
        frames = mp3Frames (*decoder, open()->getTotalLength());
        decoder = openCompressedReader (format, open());
        if (decoder == nullptr) fail (name + " is a damaged " + kind + ": its audio cannot be decoded");
    }
    else
    {
        const auto held = decodableFrames (format, *open());
        frames = claimed > 0 ? std::min (claimed, held) : held;
    }

    OpenedAudio opened;
    opened.formatName = kind;
    if (format != CompressedFormat::mp3 && frames < claimed)
        opened.warnings.add (described + " claims " + juce::String (claimed) + " frames but holds " + juce::String (frames)
                             + "; rendering those");
    opened.reader = std::make_unique<DecodedAudioReader> (std::move (decoder), std::max<juce::int64> (frames, 0));
    return opened;
}
}   // namespace

OpenedAudio openAudioStream (const StreamOpener& open, const juce::String& name)
{
    auto in = open();
    AudioHeader header;
    try
    {
        header = readAudioHeader (*in);
    }
    catch (const NotAudioError&)
    {
        const auto sniffed = sniffCompressed (*in);
        if (sniffed.format)
        {
            in.reset();
            return openCompressed (*sniffed.format, open, name);
        }
        if (sniffed.otherCodec.isNotEmpty())
            fail (name + " is an Ogg file of " + sniffed.otherCodec + "; of Ogg files only Ogg Vorbis is read");
        fail (name + " is not a WAV, RF64, AIFF, FLAC, Ogg Vorbis or MP3 file this program can read"
                     " (unsupported format or damaged file)");
    }
    catch (const DamagedHeaderError& e)
    {
        fail (name + " is a damaged " + e.formatName + ": " + e.what());
    }

    const auto described = name + " (" + header.formatName + ")";
    if (header.channels > 2) fail (described + " has " + juce::String (header.channels) + " channels; only mono and stereo are supported");
    if (! (header.sampleRate >= lowestRate && header.sampleRate <= highestRate))
        fail (described + " runs at " + juce::String ((juce::int64) header.sampleRate) + " Hz; the engine takes 8000 to 384000 Hz");

    OpenedAudio opened;
    opened.formatName = header.formatName;
    if (header.frames < header.declaredFrames)
        opened.warnings.add (described + " claims " + juce::String (header.declaredFrames) + " frames but holds "
                             + juce::String (header.frames) + "; rendering those");
    opened.reader = std::make_unique<CheckedAudioReader> (in.release(), header);
    return opened;
}

OpenedAudio openAudioFile (const juce::File& file)
{
    if (file.isDirectory()) fail (quoted (file) + " is a folder, not an audio file");
    if (! file.existsAsFile()) fail ("input file " + quoted (file) + " does not exist");

    return openAudioStream (
        [&]() -> std::unique_ptr<juce::InputStream> {
            auto stream = std::make_unique<juce::FileInputStream> (file);
            if (stream->failedToOpen()) fail ("cannot open " + quoted (file) + ": " + stream->getStatus().getErrorMessage());
            return stream;
        },
        quoted (file));
}

juce::String writeFailure (const juce::String& name, int error)
{
    return "writing " + name
           + " failed: " + (error != 0 ? juce::String (std::strerror (error)) : juce::String ("the file on disk is incomplete"));
}

void checkWritable (const juce::File& target)
{
    const auto file = finalTarget (target);
    if (file.isDirectory()) fail ("cannot write " + quoted (target) + ": it is a folder");
    TemporaryGuard trial { file.getParentDirectory().getNonexistentChildFile ("." + file.getFileName() + ".part", {}, false) };
    if (! trial.file.create()) fail ("cannot write in " + quoted (file.getParentDirectory()) + ": " + juce::String (std::strerror (errno)));
}

void writeFileSafely (const juce::File& target, const std::function<void (const juce::File&)>& writeTo)
{
    const auto file = finalTarget (target);
    const auto folder = file.getParentDirectory();
    if (file.isDirectory()) fail ("cannot write " + quoted (target) + ": it is a folder");

    TemporaryGuard temporary { folder.getNonexistentChildFile ("." + file.getFileName() + ".part", {}, false) };
    if (! temporary.file.create()) fail ("cannot write in " + quoted (folder) + ": " + juce::String (std::strerror (errno)));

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

void writeAudioFile (const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate, OutputFormat format)
{
    writeFileSafely (target, [&] (const juce::File& file) {
        AudioFileWriter writer (file, quoted (target), sampleRate, samples.getNumChannels(), format);
        writer.write (samples, 0, samples.getNumSamples());
        writer.finish();
    });
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b) return true;
    struct stat sa {}, sb {};
    return stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && stat (b.getFullPathName().toRawUTF8(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

}   // namespace vt::render
