/*
 * Serves the web view's requests from the resource table in memory. provideResource() reduces the
 * address to a file name, looks it up, and returns the bytes with a type chosen by the name's
 * ending.
 */
#include "ResourceProvider.h"

namespace vt
{

namespace
{
constexpr std::pair<const char*, const char*> mimeTypes[] = {
    { ".html", "text/html" }, { ".css", "text/css" },      { ".js", "text/javascript" }, { ".woff2", "font/woff2" },
    { ".png", "image/png" },  { ".svg", "image/svg+xml" }, { ".jpg", "image/jpeg" },     { ".json", "application/json" },
};
}   // namespace

juce::String resourceFileName (const juce::String& url)
{
    // "/face/app.js?v=2" gives "app.js", and "/face/" gives "index.html".
    auto name = url.fromLastOccurrenceOf ("/", false, false);
    name = name.upToFirstOccurrenceOf ("?", false, false);
    return name.isEmpty() ? juce::String ("index.html") : name;
}

juce::String mimeTypeFor (const juce::String& fileName)
{
    for (auto& [ending, type] : mimeTypes)
        if (fileName.endsWithIgnoreCase (ending)) return type;
    return "application/octet-stream";
}

std::optional<juce::WebBrowserComponent::Resource> provideResource (const ResourceTable& table, const juce::String& url)
{
    const auto name = resourceFileName (url);
    const auto* file = table.find (name);
    // A size of 0 passes and yields an empty body.
    if (file == nullptr || file->size < 0) return std::nullopt;

    const auto* bytes = reinterpret_cast<const std::byte*> (file->data);
    // The vector owns its copy, so the answer does not depend on the table's memory afterwards.
    return juce::WebBrowserComponent::Resource { std::vector<std::byte> (bytes, bytes + file->size), mimeTypeFor (name) };
}

}   // namespace vt
