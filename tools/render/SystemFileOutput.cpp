/*
 * Gathers small writes in a 64 KiB buffer and hands them to the descriptor when the next one would
 * not fit, on a flush, before a seek and at destruction. Once a system call has failed, its errno
 * stays in failure and write() refuses further data.
 */
#include "SystemFileOutput.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vt::render
{

SystemFileOutput::SystemFileOutput (const juce::File& file) : buffer ((size_t) 1 << 16)
{
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) failure = errno;
}

SystemFileOutput::~SystemFileOutput()
{
    drain();
    // Closing can report a late write error, so it is checked before the sink is filled; an
    // earlier failure keeps precedence.
    if (fd >= 0 && ::close (fd) != 0 && failure == 0) failure = errno;
    if (errorSink != nullptr) *errorSink = failure;
}

bool SystemFileOutput::writeAll (const char* data, size_t numBytes)
{
    while (numBytes > 0 && failure == 0)
    {
        const auto done = ::write (fd, data, numBytes);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0)
        {
            // A return of 0 sets no errno, so EIO takes its place and the loop cannot spin.
            failure = done < 0 ? errno : EIO;
            break;
        }
        data += done;
        numBytes -= (size_t) done;
        filePosition += done;
    }
    return failure == 0;
}

bool SystemFileOutput::drain()
{
    if (fd < 0) return false;
    const auto n = used;
    used = 0;
    return writeAll (buffer.data(), n);
}

void SystemFileOutput::flush() { drain(); }

bool SystemFileOutput::setPosition (juce::int64 newPosition)
{
    // Buffered bytes belong at the old position, so they go out before the seek.
    if (! drain()) return false;
    if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
    {
        failure = errno;
        return false;
    }
    filePosition = newPosition;
    return true;
}

bool SystemFileOutput::write (const void* data, size_t numBytes)
{
    if (fd < 0 || failure != 0) return false;
    if (used + numBytes > buffer.size())
    {
        if (! drain()) return false;
        // The buffer is empty by now, so a block this large goes straight out in order.
        if (numBytes >= buffer.size()) return writeAll (static_cast<const char*> (data), numBytes);
    }
    std::copy_n (static_cast<const char*> (data), numBytes, buffer.data() + used);
    used += numBytes;
    return true;
}

}   // namespace vt::render
