/*
 * Loads a whole WAV file into planar float samples and writes planar float back out as a 32-bit
 * float WAV. Reading pulls the file into memory and walks its chunks: the format chunk sets how
 * samples are decoded, and the first data chunk is decoded with it and ends the walk, so the
 * format has to come first. Writing builds the complete file image in a string before the output
 * file is opened. The small helpers assemble and split header numbers low byte first, whatever the
 * host's own order.
 */
#include "WavFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vt::lv2host
{
namespace
{
uint32_t le32 (const unsigned char* p) { return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24; }
uint16_t le16 (const unsigned char* p) { return (uint16_t) (p[0] | p[1] << 8); }

float sampleAt (const unsigned char* p, int format, int bits)
{
    // readWav lets format 3 through only with 32 bits, so four bytes are there to copy; memcpy
    // also copes with an unaligned address.
    if (format == 3)
    {
        float f;
        std::memcpy (&f, p, 4);
        return f;
    }
    if (bits == 16) return (float) (int16_t) le16 (p) / 32768.0f;
    // The bytes fill the top of a 32-bit word so that shifting back down extends the sign: 00 00
    // 80 gives 0x80000000, then -8388608, which scales to -1.0.
    if (bits == 24) return (float) ((int32_t) ((uint32_t) p[0] << 8 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 24) >> 8) / 8388608.0f;
    return (float) ((double) (int32_t) le32 (p) / 2147483648.0);
}

void put32 (std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s += (char) (v >> (8 * i) & 0xff);
}
void put16 (std::string& s, uint32_t v)
{
    for (int i = 0; i < 2; ++i) s += (char) (v >> (8 * i) & 0xff);
}
}   // namespace

Audio readWav (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in) throw std::runtime_error ("cannot open " + path);
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error (path + " is not a WAV file");

    int format = 0, channels = 0, bits = 0;
    Audio audio;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto* chunk = bytes.data() + at;
        // A length that overruns the file is cut to what is there: a data chunk at 36 claiming
        // 0xffffffff in a 1000-byte file yields 956 bytes. The loop condition keeps the
        // subtraction from wrapping.
        const size_t size = std::min<size_t> (le32 (chunk + 4), bytes.size() - at - 8);
        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            format = le16 (chunk + 8);
            channels = le16 (chunk + 10);
            audio.sampleRate = le32 (chunk + 12);
            bits = le16 (chunk + 22);
            if (format == 0xfffe && size >= 26) format = le16 (chunk + 32);   // the sub-format's first two bytes
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            // With no format chunk yet, all three values are still 0 and fail here, before the
            // division below.
            const bool usable = channels >= 1 && channels <= 2
                                && ((format == 1 && (bits == 16 || bits == 24 || bits == 32)) || (format == 3 && bits == 32));
            if (! usable) throw std::runtime_error (path + ": only mono or stereo 16/24/32-bit PCM or 32-bit float WAV is read");
            // A partial last frame is dropped: 10 bytes of 16-bit stereo make 2 frames.
            const size_t step = (size_t) bits / 8, frames = size / (step * (size_t) channels);
            audio.channels.assign ((size_t) channels, std::vector<float> (frames));
            for (size_t i = 0; i < frames; ++i)
                for (size_t c = 0; c < (size_t) channels; ++c)
                    audio.channels[c][i] = sampleAt (chunk + 8 + (i * (size_t) channels + c) * step, format, bits);
            return audio;
        }
        // Chunks start on even offsets, so an odd length is followed by a pad byte it does not
        // count.
        at += 8 + size + (size & 1);
    }
    throw std::runtime_error (path + " has no audio data");
}

void writeWav (const std::string& path, const Audio& audio)
{
    // The frame count is the first channel's length, so the other channels must be at least as
    // long.
    const auto channels = (uint32_t) audio.channels.size(), frames = (uint32_t) audio.frames();
    const uint32_t dataBytes = frames * channels * 4;
    std::string out = "RIFF";
    // Counts everything after this field: 4 bytes of WAVE, 24 of format chunk, 8 of data chunk
    // header, then the samples.
    put32 (out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32 (out, 16);
    put16 (out, 3);
    put16 (out, channels);
    put32 (out, (uint32_t) audio.sampleRate);
    put32 (out, (uint32_t) audio.sampleRate * channels * 4);
    put16 (out, channels * 4);
    put16 (out, 32);
    out += "data";
    put32 (out, dataBytes);
    out.reserve (out.size() + dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c) out.append (reinterpret_cast<const char*> (&audio.channels[c][i]), 4);

    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (out.data(), (std::streamsize) out.size());
    if (! file) throw std::runtime_error ("cannot write " + path);
}

}   // namespace vt::lv2host
