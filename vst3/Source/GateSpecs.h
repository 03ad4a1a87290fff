#pragma once

#include "VtParams.h"

namespace gate
{

// Positions in the gate engine's settings array (the order of gateSpecs()).
enum Setting
{
    threshold,
    range,
    attack,
    hold,
    release,
    hyst,
    mix,
    out,
    ratio,
    knee,
    look,
    keyhp,
    keylp,
    link,
    mode,
    ext,
    listen,
    bypass,
    numSettings
};

// The gate's complete list of settings, in engine order (a fresh list on each call).
std::vector<vt::ParamSpec> gateSpecs();

}   // namespace gate
