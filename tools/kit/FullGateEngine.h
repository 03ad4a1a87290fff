#pragma once

#include "VtEngine.h"

#include <memory>

namespace gate
{

// The whole gate engine with all of its settings, as the Lite adapter wraps it in the
// plug-in; what the renderer's full mode and the benchmark drive.
std::unique_ptr<vt::Engine> makeFullGateEngine();

}   // namespace gate
