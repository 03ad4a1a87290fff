#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vt
{

// Whether anyone can see a component's window. JUCE's own answer covers a component or a
// parent hidden by the host and a minimised window; the window system's covers a native
// window that is unmapped itself or sits below an unmapped ancestor, as when a host hides its
// plug-in window with the window manager's close button and keeps the editor alive.
// Message thread only; one cheap question to the window system per call.
class FaceVisibility
{
public:
    explicit FaceVisibility (juce::Component& watched) : component (watched) {}

    bool isSeen() const;

private:
    juce::Component& component;
};

// The window system's half: the native window and all its ancestors are mapped (X11), or
// visible and not minimised (Win32). True where the question cannot be asked.
bool nativeWindowIsViewable (void* nativeHandle);

}   // namespace vt
