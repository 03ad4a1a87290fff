/*
 * Works out where the samples of a WAV, RF64 or AIFF file lie, how they are stored and how many
 * whole frames are present, without decoding them. readAudioHeader picks a parser from the first
 * twelve bytes, and that parser walks the chunks through a Reader that stops at the stream's
 * length. checkStorage vets the format before fitFrames divides by the frame size. An unknown
 * container raises NotAudioError, which lets a caller try other formats, while a broken one raises
 * DamagedHeaderError.
 */
#include "AudioHeader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vt::render
{
namespace
{
[[noreturn]] void damaged (const juce::String& why) { throw DamagedHeaderError (why.toStdString()); }
[[noreturn]] void notAudio() { throw NotAudioError ("not a WAV or AIFF file"); }

juce::uint32 le32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
juce::uint16 le16 (const juce::uint8* p) { return juce::ByteOrder::littleEndianShort (p); }
juce::uint32 be32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
juce::uint16 be16 (const juce::uint8* p) { return juce::ByteOrder::bigEndianShort (p); }
juce::uint64 le64 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt64 (p); }
// Compares exactly four bytes, so a shorter code needs its trailing space, as in "fmt ".
bool isId (const juce::uint8* p, const char* id) { return std::memcmp (p, id, 4) == 0; }

// A four-letter code as text, with anything unprintable shown as '?'.
juce::String codeText (const juce::uint8* p)
{
    juce::String s;
    for (int i = 0; i < 4; ++i) s << (p[i] >= 0x20 && p[i] < 0x7f ? (char) p[i] : '?');
    return "'" + s + "'";
}

struct Reader
{
    juce::InputStream& in;
    juce::int64 size;

    // Positions count from the start of the stream. A failed seek or a short read is reported like
    // a position outside the file, so callers can use the bytes without a check of their own.
    void readAt (juce::int64 pos, juce::uint8* dest, int n)
    {
        if (pos < 0 || pos + n > size || ! in.setPosition (pos) || in.read (dest, n) != n) damaged ("the header is cut short");
    }
};

// The sample storage both formats share, checked once.
void checkStorage (const AudioHeader& h)
{
    if (h.channels == 0) damaged ("it has no channels");
    if (h.floating ? h.bitsPerSample != 32
                   : (h.bitsPerSample != 8 && h.bitsPerSample != 16 && h.bitsPerSample != 24 && h.bitsPerSample != 32))
        damaged ("it stores " + juce::String (h.bitsPerSample) + "-bit " + (h.floating ? "float" : "integer")
                 + " samples; 8, 16, 24 or 32-bit integer and 32-bit float are supported");
}

// The whole frames really there: no more than the header claims, than its data area
// declares, and than the file holds.
void fitFrames (AudioHeader& h, juce::uint64 declaredBytes, juce::int64 size)
{
    const auto frameBytes = (juce::uint64) h.bytesPerFrame();
    // The data start may lie beyond the end of a cut file, which then holds 0 bytes. With data at
    // 44 in a 1000-byte file and 4-byte frames, 956 bytes hold 239 frames, even if the header
    // claims 500.
    const auto heldBytes = (juce::uint64) std::max<juce::int64> (0, size - h.dataStart);
    h.frames = (juce::int64) std::min ({ (juce::uint64) h.declaredFrames, declaredBytes / frameBytes, heldBytes / frameBytes });
}

AudioHeader readWav (Reader& r, bool rf64)
{
    AudioHeader h;
    h.formatName = "WAV file";
    bool haveFormat = false;
    juce::uint64 ds64DataBytes = 0;

    juce::int64 pos = 12;
    if (rf64)
    {
        juce::uint8 ds64[8 + 28];
        r.readAt (pos, ds64, (int) sizeof (ds64));
        if (! isId (ds64, "ds64") || le32 (ds64 + 4) < 28) damaged ("its RF64 size chunk is missing");
        // The chunk's 8-byte header and the 64-bit RIFF size come first, which puts the 64-bit
        // data size at offset 16.
        ds64DataBytes = le64 (ds64 + 16);
        pos += 8 + (juce::int64) le32 (ds64 + 4) + (le32 (ds64 + 4) & 1);
    }
    // The RIFF's own size is not trusted: writers that stream leave it 0 or too small, and a
    // cut file ends sooner. The chunks are walked to the file's end.
    const juce::int64 end = r.size;

    for (;;)
    {
        if (pos + 8 > end) damaged (haveFormat ? "it has no audio data" : "it has no format chunk");
        juce::uint8 chunk[8];
        r.readAt (pos, chunk, 8);
        const juce::int64 length = le32 (chunk + 4);
        const juce::int64 body = pos + 8;

        if (isId (chunk, "data"))
        {
            if (! haveFormat) damaged ("it has no format chunk before its audio data");
            h.dataStart = body;
            // In RF64, 0xffffffff in the 32-bit field means that the real size is in ds64; another
            // value is taken as it stands.
            const auto declaredBytes = rf64 && length == 0xffffffff ? ds64DataBytes : (juce::uint64) length;
            // The cap keeps a huge ds64 size from turning negative in the signed count, as
            // 0xffffffffffffffff bytes of 8-bit mono would.
            h.declaredFrames = (juce::int64) std::min<juce::uint64> (declaredBytes / (juce::uint64) h.bytesPerFrame(),
                                                                     (juce::uint64) std::numeric_limits<juce::int64>::max());
            fitFrames (h, declaredBytes, r.size);
            return h;
        }
        // The data chunk has been dealt with above, because cut audio merely means fewer frames. A
        // different chunk that overruns leaves nowhere to continue the walk.
        if (body + length > r.size) damaged ("its " + codeText (chunk) + " chunk runs past the end of the file");

        if (isId (chunk, "fmt "))
        {
            if (haveFormat) damaged ("it has two format chunks");
            if (length < 16) damaged ("its format chunk is too short");
            juce::uint8 f[40] = {};
            // At most 40 bytes are used; a shorter chunk leaves the rest of the array zero.
            r.readAt (body, f, (int) std::min<juce::int64> (length, 40));
            const auto tag = le16 (f);
            h.channels = le16 (f + 2);
            h.sampleRate = (double) le32 (f + 4);
            const int blockAlign = le16 (f + 12);
            h.bitsPerSample = le16 (f + 14);

            auto kind = (juce::uint32) tag;
            if (tag == 0xfffe)
            {
                // The sub-format's GUID: its first field is the format tag, the rest fixed.
                static const juce::uint8 guidTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                if (length < 40) damaged ("its extensible format chunk is too short");
                // A GUID with another tail gets a value that matches neither 1 nor 3, so the next
                // test refuses it.
                kind = std::memcmp (f + 28, guidTail, 12) == 0 ? le32 (f + 24) : 0xffffffffu;
            }
            if (kind != 1 && kind != 3) damaged ("its samples are in a format this program cannot read (only PCM and float)");
            h.floating = kind == 3;
            // WAV stores 8-bit samples unsigned and wider integers signed.
            h.unsignedBytes = h.bitsPerSample == 8;
            checkStorage (h);
            // Frame counts are worked out from bytesPerFrame(), so a file that spaces its frames
            // differently would be read at the wrong offsets.
            if (blockAlign != h.bytesPerFrame())
                damaged ("its block alignment of " + juce::String (blockAlign) + " bytes does not match " + juce::String (h.channels)
                         + (h.channels == 1 ? " channel" : " channels") + " of " + juce::String (h.bitsPerSample) + " bits");
            haveFormat = true;
        }
        pos = body + length + (length & 1);
    }
}

// The rate as an 80-bit extended float: the top 32 bits of the mantissa shifted into place,
// as common readers do; 0 for what cannot be a rate (the caller refuses it).
double extendedRate (const juce::uint8* x)
{
    const int exponent = be16 (x);
    // Below 16383 the value is under 1 Hz; above 16414 it would not fit in 32 bits and the shift
    // count would be negative.
    if ((exponent & 0x8000) != 0 || exponent < 16383 || exponent > 16414) return 0.0;
    // For 44100 Hz the exponent is 16398 and the top mantissa bits are 0xac440000; shifting right
    // by 16 leaves 0xac44, which is 44100. A fraction of a hertz is dropped.
    return (double) (be32 (x + 2) >> (16414 - exponent));
}

AudioHeader readAiff (Reader& r, bool compressed)
{
    AudioHeader h;
    h.formatName = "AIFF file";
    h.littleEndian = false;
    bool haveCommon = false, haveSound = false;
    juce::uint64 soundBytes = 0;
    const juce::int64 end = r.size;   // the FORM size is not trusted, as a RIFF's is not

    // The common and sound chunks may come in either order, so the walk goes on until both are
    // found and the frames are fitted after it.
    for (juce::int64 pos = 12; ! (haveCommon && haveSound);)
    {
        if (pos + 8 > end) damaged (haveCommon ? "it has no sound data" : "it has no common chunk");
        juce::uint8 chunk[8];
        r.readAt (pos, chunk, 8);
        const juce::int64 length = be32 (chunk + 4);
        const juce::int64 body = pos + 8;

        if (isId (chunk, "SSND"))
        {
            if (haveSound) damaged ("it has two sound data chunks");
            juce::uint8 s[8];
            if (length < 8) damaged ("its sound data chunk is too short");
            r.readAt (body, s, 8);
            const juce::int64 offset = be32 (s);
            // The chunk opens with 8 bytes, an offset and a block size, before the sample area.
            // Checking the offset here keeps the unsigned byte count below from wrapping: length
            // 1008 with offset 0 leaves 1000 bytes.
            if (offset > length - 8) damaged ("its sound data starts past the end of its chunk");
            h.dataStart = body + 8 + offset;
            soundBytes = (juce::uint64) (length - 8 - offset);
            haveSound = true;
        }
        else
        {
            if (body + length > r.size) damaged ("its " + codeText (chunk) + " chunk runs past the end of the file");
            if (isId (chunk, "COMM"))
            {
                if (haveCommon) damaged ("it has two common chunks");
                // AIFC adds a four-byte compression code after the 18 bytes that plain AIFF has.
                if (length < (compressed ? 22 : 18)) damaged ("its common chunk is too short");
                juce::uint8 c[22] = {};
                r.readAt (body, c, compressed ? 22 : 18);
                h.channels = be16 (c);
                h.declaredFrames = be32 (c + 2);
                h.bitsPerSample = (juce::int16) be16 (c + 6);
                h.sampleRate = extendedRate (c + 8);
                // NONE and twos are big-endian integers, which the defaults set above already
                // describe. The code sowt is the same with the bytes swapped, and the fl32 pair is
                // float, for which checkStorage then demands 32 bits.
                if (compressed && ! (isId (c + 18, "NONE") || isId (c + 18, "twos")))
                {
                    if (isId (c + 18, "sowt")) h.littleEndian = true;
                    else if (isId (c + 18, "fl32") || isId (c + 18, "FL32")) h.floating = true;
                    else damaged ("its samples are compressed as " + codeText (c + 18) + ", which this program cannot read");
                }
                checkStorage (h);
                haveCommon = true;
            }
        }
        // The sound data need not be the last chunk; one cut short ends the search.
        pos = body + length + (length & 1);
        if (haveSound && ! haveCommon && pos > r.size) damaged ("it has no common chunk before its end");
    }
    fitFrames (h, soundBytes, r.size);
    return h;
}
}   // namespace

AudioHeader readAudioHeader (juce::InputStream& in)
{
    // The Reader borrows the stream for this call. The position is left wherever the last read
    // ended, so a caller must seek before reading on.
    Reader r { in, in.getTotalLength() };
    if (r.size < 12) notAudio();
    juce::uint8 head[12];
    r.readAt (0, head, 12);
    const bool wav = (isId (head, "RIFF") || isId (head, "RF64")) && isId (head + 8, "WAVE");
    const bool aiff = isId (head, "FORM") && (isId (head + 8, "AIFF") || isId (head + 8, "AIFC"));
    if (! wav && ! aiff) notAudio();
    try
    {
        return wav ? readWav (r, isId (head, "RF64")) : readAiff (r, isId (head + 8, "AIFC"));
    }
    catch (DamagedHeaderError& e)
    {
        // Caught by reference and rethrown bare, so the same exception object travels on with the
        // name filled in.
        e.formatName = wav ? "WAV file" : "AIFF file";
        throw;
    }
}

}   // namespace vt::render
