#include "FullGateEngine.h"
#include "PassThroughEngine.h"

namespace gate
{

std::unique_ptr<vt::Engine> makeFullGateEngine()
{
    return std::make_unique<PassThroughEngine>();
}

} // namespace gate
