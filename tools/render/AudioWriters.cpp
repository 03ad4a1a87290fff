#include "AudioWriters.h"
#include "AudioFiles.h"
#include "CompressedFormats.h"
#include "RenderErrors.h"

#include <climits>
#include <cstring>

namespace vt::render
{
namespace
{
[[noreturn]] void fail (const juce::String& message) { throw FileError (message.toStdString()); }

// Full scale to a 32-bit integer exactly as the framework's writers convert it, so that a
// 24-bit file holds what it held when JUCE's WAV writer made it.
int fullScaleInt (float x)
{
    const double s = x;
    if (s <= -1.0) return INT_MIN;
    if (s >= 1.0) return INT_MAX;
    return juce::roundToInt ((double) INT_MAX * s);
}

// Every WAV header is this long, whatever its kind, so that the one written first (with
// sizes still 0) is overwritten in place by the finished one.
constexpr int wavHeaderBytes = 104;

struct HeaderBytes
{
    juce::uint8 data[wavHeaderBytes] {};
    int used = 0;

    void id (const char* four)
    {
        std::memcpy (data + used, four, 4);
        used += 4;
    }
    void u16 (juce::uint32 v)
    {
        for (int i = 0; i < 2; ++i) data[used++] = (juce::uint8) (v >> (8 * i));
    }
    void u32 (juce::uint32 v)
    {
        for (int i = 0; i < 4; ++i) data[used++] = (juce::uint8) (v >> (8 * i));
    }
    void u64 (juce::uint64 v)
    {
        for (int i = 0; i < 8; ++i) data[used++] = (juce::uint8) (v >> (8 * i));
    }
    void zeros (int n) { used += n; }
};
}   // namespace

AudioFileWriter::AudioFileWriter (const juce::File& f, const juce::String& n, double sampleRate, int channelCount,
                                  OutputFormat outputFormat)
    : file (f),
      name (n),
      rate (sampleRate),
      channels (channelCount),
      format (outputFormat)
{
    auto out = std::make_unique<SystemFileOutput> (file);
    if (! out->opened()) fail (writeFailure (name, out->error()));
    stream = out.get();
    out->reportErrorTo (&closeError);

    if (format.isFlac())
    {
        flac = makeFlacWriter (out.get(), rate, channels, format.bits);
        if (flac == nullptr)
            fail ("writing " + name + " failed: no FLAC of " + juce::String (format.bits) + " bits and " + juce::String (channels)
                  + " channels at " + juce::String (rate, 0) + " Hz");
        out.release();   // the encoder owns it now
    }
    else
    {
        wavStream = std::move (out);
        writeWavHeader();
        if (stream->error() != 0) failed();
    }
}

AudioFileWriter::~AudioFileWriter() = default;

void AudioFileWriter::failed() const { fail (writeFailure (name, stream != nullptr ? stream->error() : closeError)); }

void AudioFileWriter::writeWavHeader()
{
    const auto frameBytes = (juce::uint32) (channels * format.bits / 8);
    const auto dataBytes = (juce::uint64) written * frameBytes;
    const auto riffBytes = (juce::uint64) wavHeaderBytes - 8 + dataBytes + (dataBytes & 1);
    const bool rf64 = riffBytes > 0xffffffffull;
    const bool floating = format.isFloat();

    HeaderBytes h;
    auto junk = [&] (int room) {
        h.id ("JUNK");
        h.u32 ((juce::uint32) room);
        h.zeros (room);
    };
    h.id (rf64 ? "RF64" : "RIFF");
    h.u32 (rf64 ? 0xffffffffu : (juce::uint32) riffBytes);
    h.id ("WAVE");
    if (rf64)
    {
        h.id ("ds64");
        h.u32 (28);
        h.u64 (riffBytes);
        h.u64 (dataBytes);
        h.u64 ((juce::uint64) written);
        h.u32 (0);   // no table
        if (floating) junk (2);
    }
    else junk (floating ? 38 : 52);   // room for the RF64 size chunk, and the longer PCM format chunk

    // PCM: the plain format chunk, or in an RF64 the extensible one. Float: the format chunk
    // with its (empty) extension and a fact chunk, as every format that is not PCM has.
    const bool extensible = rf64 && ! floating;
    h.id ("fmt ");
    h.u32 (extensible ? 40 : floating ? 18 : 16);
    h.u16 (extensible ? 0xfffe : floating ? 3 : 1);
    h.u16 ((juce::uint32) channels);
    h.u32 ((juce::uint32) rate);
    h.u32 ((juce::uint32) ((double) frameBytes * rate));
    h.u16 (frameBytes);
    h.u16 ((juce::uint32) format.bits);
    if (floating) h.u16 (0);
    if (extensible)
    {
        h.u16 (22);
        h.u16 ((juce::uint32) format.bits);    // all bits valid
        h.u32 (channels == 1 ? 0x4u : 0x3u);   // front centre, or front left and right
        h.u32 (1u);                            // the sub-format's GUID: PCM
        static const juce::uint8 guidTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        std::memcpy (h.data + h.used, guidTail, 12);
        h.used += 12;
    }
    if (floating)
    {
        h.id ("fact");
        h.u32 (4);
        h.u32 (rf64 ? 0xffffffffu : (juce::uint32) written);   // an RF64 keeps the count in its size chunk
    }
    h.id ("data");
    h.u32 (rf64 ? 0xffffffffu : (juce::uint32) dataBytes);
    jassert (h.used == wavHeaderBytes);

    stream->write (h.data, (size_t) h.used);
}

void AudioFileWriter::writeWavSamples (const juce::AudioBuffer<float>& samples, int start, int length)
{
    const int sampleBytes = format.bits / 8;
    bytes.resize ((size_t) (length * channels * sampleBytes));
    auto* out = reinterpret_cast<juce::uint8*> (bytes.data());
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const float x = samples.getSample (c, start + i);
            juce::uint32 v;
            if (format.bits == 32) std::memcpy (&v, &x, 4);
            else if (format.bits == 24) v = (juce::uint32) (fullScaleInt (x) >> 8);
            else v = (juce::uint32) dither.toInt16 (x);
            for (int b = 0; b < sampleBytes; ++b) *out++ = (juce::uint8) (v >> (8 * b));
        }
    if (! stream->write (bytes.data(), bytes.size())) failed();
}

void AudioFileWriter::writeFlacSamples (const juce::AudioBuffer<float>& samples, int start, int length)
{
    // The encoder takes integers at full 32-bit scale and keeps their top bits.
    ints.resize ((size_t) (length * channels));
    const int* planes[3] = { ints.data(), ints.data() + length, nullptr };
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const float x = samples.getSample (c, start + i);
            ints[(size_t) (c * length + i)] = format.bits == 16 ? (int) ((juce::uint32) dither.toInt16 (x) << 16) : fullScaleInt (x);
        }
    if (channels == 1) planes[1] = nullptr;
    if (! flac->write (planes, length) || stream->error() != 0) failed();
}

void AudioFileWriter::write (const juce::AudioBuffer<float>& samples, int start, int length)
{
    if (length <= 0) return;
    if (format.isFlac()) writeFlacSamples (samples, start, length);
    else writeWavSamples (samples, start, length);
    written += length;
}

void AudioFileWriter::finish()
{
    if (format.isFlac())
    {
        flac.reset();   // the encoder completes its stream information as it goes
        stream = nullptr;
    }
    else
    {
        const auto dataBytes = written * channels * (format.bits / 8);
        if ((dataBytes & 1) != 0) stream->write ("", 1);
        if (! stream->setPosition (0)) failed();
        writeWavHeader();
        stream->flush();
        if (stream->error() != 0) failed();
        wavStream.reset();
        stream = nullptr;
    }
    if (closeError != 0) failed();

    bool complete = false;
    try
    {
        const auto check = openAudioFile (file);
        complete = (int) check.reader->numChannels == channels && check.reader->lengthInSamples == written && check.warnings.isEmpty();
    }
    catch (const FileError&)
    {}
    if (! complete) fail (writeFailure (name, 0));
}

}   // namespace vt::render
