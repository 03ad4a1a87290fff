#pragma once

#include "LiteEngine.h"

namespace gate
{

// The Lite edition's four settings (threshold, range, release, bypass) routed into the
// full gate's eighteen; every other setting fixed at its default, Gate mode, no external key.
vt::LiteMapping makeLiteMapping();

}   // namespace gate
