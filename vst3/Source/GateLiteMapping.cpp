/*
 * Fills a mapping with the full gate's defaults, then routes four source positions onto the
 * settings they drive.
 */
#include "GateLiteMapping.h"

#include "GateSpecs.h"

namespace gate
{

vt::LiteMapping makeLiteMapping()
{
    vt::LiteMapping mapping;
    for (auto& spec : gateSpecs()) mapping.base.push_back (spec.def);

    // 0 is gateMode; the size test guards the index.
    if (mapping.base.size() > mode) mapping.base[mode] = 0.0f;
    if (mapping.base.size() > ext) mapping.base[ext] = 0.0f;

    mapping.addRoute (0, threshold).addRoute (1, range).addRoute (2, release).addRoute (3, bypass);
    return mapping;
}

}   // namespace gate
