#pragma once

#include "RenderOptions.h"

namespace vt::render
{

// Renders every input of `options` into its output folder, `options.jobs` at a time, with
// one progress line for the batch, one error line for each file that fails (the others go
// on) and a summary table. Returns 1 when any file failed. Throws Interrupted on a signal
// once the files under way have removed their unfinished outputs.
int runBatch (const RenderOptions& options);

}   // namespace vt::render
