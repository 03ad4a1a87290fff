#pragma once

#include "RenderOptions.h"

namespace vt::render
{

// One input, or the built-in demo take, into one output (and a plot if asked); prints the
// summary unless quiet. Returns the exit code. Throws UsageError and FileError.
int runSingle (const RenderOptions& options);

}   // namespace vt::render
