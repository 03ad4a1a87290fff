#pragma once

#include <stdexcept>
#include <string>

namespace vt::render
{

// The command line asked for something that cannot be done (exit code 2).
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A file could not be read or written (exit code 1).
struct FileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A signal asked the render to stop (exit code 128 + the signal).
struct Interrupted : std::runtime_error
{
    explicit Interrupted (int signalNumber) : std::runtime_error ("interrupted"), signal (signalNumber) {}
    int signal;
};

enum ExitCode
{
    exitOk = 0,
    exitFileError = 1,
    exitUsageError = 2
};

}   // namespace vt::render
