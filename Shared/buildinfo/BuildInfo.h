#pragma once

#include <string>

// What the programs tell with --version: one line, "NAME VERSION (commit ID)".
namespace vt::buildInfo
{
const char* version();   // the project's version, as CMake's project(VERSION) sets it
const char* commit();    // the commit built from ("-modified" when the tree differed; "unknown" without git)
std::string versionLine (const std::string& programName);
}   // namespace vt::buildInfo
