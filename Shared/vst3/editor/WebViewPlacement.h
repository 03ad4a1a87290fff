#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace vt
{

// JUCE places an embedded web view's native window only when the web view component itself
// moves or resizes. When the editor moves inside its window afterwards (a wrapper laying out
// its own bar late) the page can stay where it was, tens of pixels off. This watches the
// editor and asks for a re-placement, later on the message thread, whenever it moves within
// its window or changes window, and whenever asked directly.
class WebViewPlacement : private juce::ComponentMovementWatcher, private juce::AsyncUpdater
{
public:
    WebViewPlacement (juce::Component& editor, std::function<void()> replace);
    ~WebViewPlacement() override;

    void replaceSoon() { triggerAsyncUpdate(); }

private:
    // The watcher's own overloads (by component) stay as they are; they call the two below.
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override { replaceSoon(); }
    void componentVisibilityChanged() override {}
    void handleAsyncUpdate() override { replace(); }

    std::function<void()> replace;
};

}   // namespace vt
