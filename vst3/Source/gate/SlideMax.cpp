#include "SlideMax.h"

namespace gate
{

SlideMax::SlideMax() : store (std::make_unique<Store>())
{
}

} // namespace gate
