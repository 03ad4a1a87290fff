/*
 * Checks which addresses count as the face's own page, given the resource root the page is served
 * from. The root itself and its index.html qualify, with or without a query or fragment; other
 * files, hosts and schemes don't.
 */
#include "editor/FaceWebView.h"

#include <gtest/gtest.h>

namespace
{

TEST (FaceWebView, StaysOnTheFacePageOnly)
{
    struct Case
    {
        const char* url;
        bool stays;
    };
    const Case cases[] = {
        { "juce://juce.backend/", true },
        { "juce://juce.backend/index.html", true },
        { "juce://juce.backend/?reload=1", true },
        { "juce://juce.backend/#top", true },
        { "juce://juce.backend/index.html?a=1#b", true },
        { "about:blank", false },                      // where history.back() leads
        { "juce://juce.backend/vt-host.js", false },   // the face's own files are no page
        { "juce://juce.backend/elsewhere.html", false },
        { "juce://juce.backend", false },
        { "juce://juce.backend.example/", false },
        { "file:///home/user/take.wav", false },   // a dropped file
        { "https://example.com/", false },
        { "data:text/html,<p>x", false },
        { "", false },
    };
    for (auto& c : cases) EXPECT_EQ (vt::isFacePage (c.url, "juce://juce.backend/"), c.stays) << c.url;

    // The root is a parameter, so the same page passes or fails with the scheme of the root given.
    // The root's closing slash matters: juce.backend.example merely begins like the host.
    EXPECT_TRUE (vt::isFacePage ("https://juce.backend/index.html", "https://juce.backend/"));
    EXPECT_FALSE (vt::isFacePage ("juce://juce.backend/", "https://juce.backend/"));
    EXPECT_FALSE (vt::isFacePage ("", ""));   // a platform without a resource root has no face page
}

}   // namespace
