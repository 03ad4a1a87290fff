#pragma once

#include "ResourceTable.h"
#include "VtEngine.h"
#include "VtParams.h"

#include <functional>
#include <memory>

namespace vt
{

// Everything that differs between products; the shell itself is product-neutral.
struct ShellConfig
{
    int designWidth = 900;
    int designHeight = 560;
    std::vector<ParamSpec> params;
    juce::String bypassId;
    bool engineBypass = false;   // the engine applies bypass itself; the shell's crossfade stays at 0
    bool sideChain = false;      // a stereo side-chain bus, handed to the engine
    bool wantsMidi = false;
    bool instrument = false;
    bool midiEffect = false;
    ResourceTable resources;
    std::function<std::unique_ptr<Engine>()> makeEngine;
};

}   // namespace vt

// Supplied by the product; must return equal records on every call.
vt::ShellConfig makeShellConfig();
