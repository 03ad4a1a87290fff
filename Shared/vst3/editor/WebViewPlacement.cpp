#include "WebViewPlacement.h"

namespace vt
{

WebViewPlacement::WebViewPlacement (juce::Component& editor, std::function<void()> replaceFn)
    : juce::ComponentMovementWatcher (&editor),
      replace (std::move (replaceFn))
{}

WebViewPlacement::~WebViewPlacement() { cancelPendingUpdate(); }

void WebViewPlacement::componentMovedOrResized (bool wasMoved, bool)
{
    // Resizes already move the web view with them.
    if (wasMoved) replaceSoon();
}

}   // namespace vt
