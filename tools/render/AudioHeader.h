#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace vt::render
{

// Where a WAV or AIFF file keeps its samples and how they are stored, as read from its
// header and checked against the file's real size.
struct AudioHeader
{
    juce::String formatName;   // "WAV file" or "AIFF file"
    int channels = 0;
    double sampleRate = 0.0;
    int bitsPerSample = 0;   // 8, 16, 24 or 32
    bool floating = false;   // 32-bit float rather than integer
    bool littleEndian = true;
    bool unsignedBytes = false;       // 8-bit WAV samples are offset, 8-bit AIFF ones signed
    juce::int64 dataStart = 0;        // byte position of the first frame
    juce::int64 declaredFrames = 0;   // as many as the header claims
    juce::int64 frames = 0;           // as many whole frames as the file really holds

    int bytesPerFrame() const { return channels * bitsPerSample / 8; }
};

// The stream is not a WAV or AIFF file at all.
struct NotAudioError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The stream starts as one but its header cannot be used; what() says why, in words.
struct DamagedHeaderError : std::runtime_error
{
    using std::runtime_error::runtime_error;
    juce::String formatName;   // "WAV file" or "AIFF file"
};

// Reads and checks the header from the start of `in` (which must know its length).
// Channel count and rate are passed on as found; the caller limits them.
AudioHeader readAudioHeader (juce::InputStream& in);

}   // namespace vt::render
