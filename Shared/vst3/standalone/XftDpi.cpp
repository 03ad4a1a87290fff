#include "XftDpi.h"

#if defined(__linux__) || defined(__FreeBSD__)
 #include <X11/Xlib.h>
 #include <cstdlib>

namespace vt
{

double readXftDpi()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0.0;
    const char* text = XGetDefault (display, "Xft", "dpi");
    const auto dpi = text != nullptr ? std::strtod (text, nullptr) : 0.0;
    XCloseDisplay (display);
    return dpi > 0.0 ? dpi : 0.0;
}

} // namespace vt
#else
namespace vt
{
double readXftDpi() { return 0.0; }   // other systems scale their windows by themselves
} // namespace vt
#endif
