/*
 * Checks how a requested url becomes a resource: the name after the last slash, without its query,
 * is looked up in a small table, and the name's ending decides the type. An empty name stands for
 * index.html. The lookup respects case, while the choice of type ignores it.
 */
#include "editor/ResourceProvider.h"

#include <gtest/gtest.h>

namespace
{

const char indexText[] = "<!doctype html>";
const char hostText[] = "window.VTHost = {};";
const char upperText[] = "b{}";

vt::ResourceTable sampleTable()
{
    // The sizes exclude the terminating zero, so the served bytes equal the text alone.
    return { { { "index.html", indexText, (int) sizeof (indexText) - 1 },
               { "vt-host.js", hostText, (int) sizeof (hostText) - 1 },
               { "x.CSS", upperText, (int) sizeof (upperText) - 1 } } };
}

juce::String textOf (const juce::WebBrowserComponent::Resource& r)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (r.data.data()), (int) r.data.size());
}

TEST (ResourceProvider, ServesByFileNameOnly)
{
    struct Case
    {
        const char* url;
        const char* served;
    };
    // A null served means that no resource may come back. In "/vt-host.js/" nothing follows the
    // last slash, so the page is served, not the script.
    const Case cases[] = {
        { "/a/b/vt-host.js", "vt-host.js" },
        { "/vt-host.js?x=1", "vt-host.js" },
        { "vt-host.js", "vt-host.js" },
        { "", "index.html" },
        { "/", "index.html" },
        { "/?reload=1", "index.html" },
        { "/VT-HOST.JS", nullptr },   // names match with case
        { "/missing.js", nullptr },
        { "/vt-host.js/", "index.html" },
    };
    const auto table = sampleTable();
    for (auto& c : cases)
    {
        const auto r = vt::provideResource (table, c.url);
        if (c.served == nullptr)
        {
            EXPECT_FALSE (r.has_value()) << c.url;
            continue;
        }
        ASSERT_TRUE (r.has_value()) << c.url;
        // Compares contents, which shows the right entry was chosen because the three texts
        // differ.
        EXPECT_EQ (textOf (*r), juce::String (table.find (c.served)->data)) << c.url;
    }
}

TEST (ResourceProvider, ChoosesTheTypeByEndingWithoutCase)
{
    struct Case
    {
        const char* name;
        const char* type;
    };
    const Case cases[] = {
        { "index.html", "text/html" },
        { "vt-lite.css", "text/css" },
        { "x.CSS", "text/css" },
        { "gate-lite.js", "text/javascript" },
        { "Montserrat-n500.woff2", "font/woff2" },
        { "a.PNG", "image/png" },
        { "a.svg", "image/svg+xml" },
        { "a.jpg", "image/jpeg" },
        { "a.json", "application/json" },
        { "a.woff", "application/octet-stream" },
        { "README", "application/octet-stream" },
    };
    for (auto& c : cases) EXPECT_EQ (vt::mimeTypeFor (c.name), c.type) << c.name;

    // Takes both rules through a real request: x.CSS is found by its exact spelling and still
    // typed as a style sheet.
    const auto r = vt::provideResource (sampleTable(), "/x.CSS");
    ASSERT_TRUE (r.has_value());
    EXPECT_EQ (r->mimeType, "text/css");
}

}   // namespace
