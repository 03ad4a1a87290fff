/*
 * Decides which addresses the web view may load by comparing them, without query and fragment,
 * with the resource root.
 */
#include "FaceWebView.h"

namespace vt
{

bool isFacePage (const juce::String& url, const juce::String& root)
{
    // Otherwise an empty address would match.
    if (root.isEmpty()) return false;
    const auto page = url.upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("?", false, false);
    return page == root || page == root + "index.html";
}

bool FaceWebView::pageAboutToLoad (const juce::String& newURL) { return isFacePage (newURL, getResourceProviderRoot()); }

}   // namespace vt
