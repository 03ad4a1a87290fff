#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace vt
{

// The face's own page: the resource root itself, or its "index.html", with or without a
// query or a fragment. Anything else (another of the face's files, about:blank that history
// leads back to, a dropped file, the wider web) is somewhere else.
bool isFacePage (const juce::String& url, const juce::String& root);

// The web view the editor shows the face in. It never leaves the face's page: a browser
// menu, a key such as Alt+Left or Backspace, a script (history.back(), a new location) or a
// file dropped on it would otherwise leave a blank or foreign window in the plug-in with no
// way back. A reload of the page itself still goes through; new windows JUCE refuses itself.
class FaceWebView final : public juce::WebBrowserComponent
{
public:
    using juce::WebBrowserComponent::WebBrowserComponent;

    bool pageAboutToLoad (const juce::String& newURL) override;
};

}   // namespace vt
