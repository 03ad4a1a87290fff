/*
 * Supplies the concrete gate engine through the general engine interface, owned by the caller.
 */
#include "FullGateEngine.h"
#include "gate/GateEngine.h"

namespace gate
{

std::unique_ptr<vt::Engine> makeFullGateEngine() { return std::make_unique<Engine>(); }

}   // namespace gate
