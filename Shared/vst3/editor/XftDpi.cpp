#include "XftDpi.h"

#if defined(__linux__) || defined(__FreeBSD__)
 #include <X11/Xlib.h>
 #include <cstdlib>
 #include <dlfcn.h>

namespace vt
{

// The X library is opened here only when asked, as JUCE opens it: a plug-in that is loaded
// without a window never loads it.
double readXftDpi()
{
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return 0.0;
    const auto openDisplay = reinterpret_cast<decltype (&XOpenDisplay)> (dlsym (library, "XOpenDisplay"));
    const auto getDefault = reinterpret_cast<decltype (&XGetDefault)> (dlsym (library, "XGetDefault"));
    const auto closeDisplay = reinterpret_cast<decltype (&XCloseDisplay)> (dlsym (library, "XCloseDisplay"));

    auto dpi = 0.0;
    if (openDisplay != nullptr && getDefault != nullptr && closeDisplay != nullptr)
        if (auto* display = openDisplay (nullptr))
        {
            const char* text = getDefault (display, "Xft", "dpi");
            dpi = text != nullptr ? std::strtod (text, nullptr) : 0.0;
            closeDisplay (display);
        }
    dlclose (library);
    return dpi > 0.0 ? dpi : 0.0;
}

}   // namespace vt
#else
namespace vt
{
double readXftDpi() { return 0.0; }   // other systems scale their windows by themselves
}   // namespace vt
#endif
