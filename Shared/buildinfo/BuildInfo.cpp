/*
 * Hands out the build's version and commit, separately or joined into one line.
 */
#include "BuildInfo.h"
#include "VtBuildInfoValues.h"

namespace vt::buildInfo
{
const char* version() { return VT_BUILD_VERSION; }
const char* commit() { return VT_BUILD_COMMIT; }

// Starting from a std::string makes each + join text rather than add pointers.
std::string versionLine (const std::string& programName) { return programName + " " + version() + " (commit " + commit() + ")"; }
}   // namespace vt::buildInfo
