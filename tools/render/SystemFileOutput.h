#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vt::render
{

// A file written through the system's own calls, buffered, that keeps the reason of the
// first failed write: a short write is carried on, so the reason is the system's own
// (no space left, a file size limit) rather than a bare "did not write everything".
class SystemFileOutput final : public juce::OutputStream
{
public:
    explicit SystemFileOutput (const juce::File& file);   // made empty
    ~SystemFileOutput() override;

    bool opened() const { return fd >= 0; }
    int error() const { return failure; }   // errno of the first failure, 0 while none

    // Where the first failure is left when the stream goes: for an owner (a JUCE writer)
    // that finishes the file only as it deletes the stream.
    void reportErrorTo (int* sink) { errorSink = sink; }

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return filePosition + (juce::int64) used; }
    bool write (const void* data, size_t numBytes) override;

private:
    bool drain();
    bool writeAll (const char* data, size_t numBytes);

    int fd = -1;
    int failure = 0;
    int* errorSink = nullptr;
    juce::int64 filePosition = 0;
    std::vector<char> buffer;
    size_t used = 0;
};

}   // namespace vt::render
