/*
 * Listens to a window and, after a size change or a direct call to keep, fits it and its frame
 * into the display's work area.
 */
#include "WindowOnScreen.h"

#include "editor/WindowScale.h"

namespace vt
{

WindowOnScreen::WindowOnScreen (juce::Component& w) : window (w) { window.addComponentListener (this); }

WindowOnScreen::~WindowOnScreen() { window.removeComponentListener (this); }

void WindowOnScreen::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // A plain move is ignored, so the window can still be dragged partly off the screen.
    if (wasResized) keep();
}

void WindowOnScreen::keep()
{
    // The frame a window manager draws round the window counts as part of it.
    auto frame = juce::BorderSize<int>();
    if (auto* peer = window.getPeer())
        if (const auto size = peer->getFrameSizeIfPresent()) frame = *size;

    const auto outer = frame.addedTo (window.getBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);
    if (display == nullptr) return;
    const auto kept = frame.subtractedFrom (windowScale::keepInside (outer, display->userArea));
    // A setBounds that changes the size calls keep again through the listener; skipping equal
    // bounds ends that.
    if (kept != window.getBounds()) window.setBounds (kept);
}

}   // namespace vt
