#if defined(__linux__) || defined(__FreeBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "FaceVisibility.h"

#if defined(_WIN32)
 #include <windows.h>
#endif

namespace vt
{

bool FaceVisibility::isSeen() const
{
    // What isShowing() asks, but without its question to the window system (one round trip
    // to the X server each time): the one below answers it as well.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible()) return false;
    auto* peer = component.getPeer();
    if (peer == nullptr) return false;
#if ! (JUCE_LINUX || JUCE_BSD)
    // An X11 window manager unmaps a minimised window, which the map state below shows.
    if (peer->isMinimised()) return false;
#endif
    return nativeWindowIsViewable (peer->getNativeHandle());
}

bool nativeWindowIsViewable (void* nativeHandle)
{
    if (nativeHandle == nullptr) return true;
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstance();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr) return true;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    const auto window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (nativeHandle);
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0) return true;
    // IsViewable: mapped, and every ancestor mapped too.
    return attributes.map_state == IsViewable;
#elif JUCE_WINDOWS
    const auto window = static_cast<HWND> (nativeHandle);
    // Visible takes every ancestor into account; a minimised top-level window still counts as visible.
    return IsWindowVisible (window) != FALSE && IsIconic (GetAncestor (window, GA_ROOT)) == FALSE;
#else
    return true;
#endif
}

}   // namespace vt
