// Every file the face's page loads must be served from the compiled-in table, as the type the
// page uses it as. A reference the table lacks would otherwise show only as a missing style or
// script in the plug-in's window.

#include "ResourceTable.h"
#include "editor/ResourceProvider.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace
{

// One file the page asks for, and the type it must arrive as (empty: any known type).
struct Reference
{
    // from names the file that holds the reference and url is the text as written there. Both go
    // into the fault messages, and together they mark a reference as done.
    std::string from, url, type;
};

// Each comment becomes a space rather than nothing, so the words on either side of it stay apart.
std::string withoutComments (std::string text, const std::regex& comment) { return std::regex_replace (text, comment, " "); }

// Gives the attribute's value, or an empty string both when the attribute is missing and when its
// value is empty. The name goes into the pattern unescaped, so it must hold no regex signs. The
// white space required before it keeps src from matching inside data-src.
std::string attribute (const std::string& tag, const char* name)
{
    const std::regex pattern (std::string ("\\s") + name + "\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))", std::regex::icase);
    std::smatch m;
    if (! std::regex_search (tag, m, pattern)) return {};
    // One of the three groups took part: double-quoted, single-quoted or bare. Testing matched
    // instead of emptiness picks the right one even for an empty quoted value. A bare value stops
    // before white space or the closing bracket, so href=missing.css gives missing.css.
    return m[1].matched ? m[1].str() : m[2].matched ? m[2].str() : m[3].str();
}

// Closing tags are passed over, since a letter must follow the opening bracket. A link counts by
// its href and other tags by their src.
std::vector<Reference> htmlReferences (const std::string& from, const std::string& html)
{
    const auto text = withoutComments (html, std::regex ("<!--[\\s\\S]*?-->"));
    std::vector<Reference> refs;
    const std::regex tagPattern ("<([a-zA-Z]+)\\b[^>]*>");
    for (std::sregex_iterator it (text.begin(), text.end(), tagPattern), end; it != end; ++it)
    {
        const auto tag = it->str();
        const auto name = juce::String ((*it)[1].str()).toLowerCase();
        if (name == "link")
        {
            const auto href = attribute (tag, "href");
            const auto rel = juce::String (attribute (tag, "rel")).toLowerCase();
            // rel may hold several words, so it is searched, not compared. A link of another kind,
            // such as an icon, only has to arrive as some known type.
            if (! href.empty()) refs.push_back ({ from, href, rel.contains ("stylesheet") ? "text/css" : "" });
        }
        else if (const auto src = attribute (tag, "src"); ! src.empty())
        {
            refs.push_back ({ from, src, name == "script" ? "text/javascript" : "" });
        }
    }
    return refs;
}

// Lists url() targets first and quoted imports after them. An import written as url("more.css")
// matches both patterns, so it is listed untyped and then again as text/css. faultsOfPage takes
// references from the back, meets the typed one first and skips the other as seen; with the two
// loops swapped, the type would go unchecked.
std::vector<Reference> cssReferences (const std::string& from, const std::string& css)
{
    const auto text = withoutComments (css, std::regex ("/\\*[\\s\\S]*?\\*/"));
    std::vector<Reference> refs;
    const std::regex fontFace ("@font-face\\s*\\{[^}]*\\}", std::regex::icase);
    const std::regex url ("url\\(\\s*(?:\"([^\"]*)\"|'([^']*)'|([^)\\s]*))\\s*\\)", std::regex::icase);
    const std::regex import ("@import\\s+(?:url\\()?\\s*[\"']([^\"']+)[\"']", std::regex::icase);

    // The font blocks as offsets into text, end excluded. A url match counts its position from the
    // start of the same text, so comparing the two tells a font from, say, a background image.
    std::vector<std::pair<size_t, size_t>> faces;
    for (std::sregex_iterator it (text.begin(), text.end(), fontFace), end; it != end; ++it)
        faces.emplace_back ((size_t) it->position(), (size_t) (it->position() + it->length()));
    const auto insideFontFace = [&] (size_t at) {
        for (auto [begin, finish] : faces)
            if (at >= begin && at < finish) return true;
        return false;
    };

    for (std::sregex_iterator it (text.begin(), text.end(), url), end; it != end; ++it)
    {
        const auto& m = *it;
        const auto target = m[1].matched ? m[1].str() : m[2].matched ? m[2].str() : m[3].str();
        refs.push_back ({ from, target, insideFontFace ((size_t) m.position()) ? "font/woff2" : "" });
    }
    for (std::sregex_iterator it (text.begin(), text.end(), import), end; it != end; ++it)
        refs.push_back ({ from, (*it)[1].str(), "text/css" });
    return refs;
}

std::string textOf (const juce::WebBrowserComponent::Resource& r)
{
    return { reinterpret_cast<const char*> (r.data.data()), r.data.size() };
}

// Follows the page and its style sheets from "index.html"; answers one line per fault.
std::vector<std::string> faultsOfPage (const vt::ResourceTable& table)
{
    std::vector<std::string> faults;
    const auto page = vt::provideResource (table, "");
    if (! page) return { "index.html is not in the table" };

    // Works as a stack that grows while the loop runs, so imports within imports are followed too.
    auto pending = htmlReferences ("index.html", textOf (*page));
    // The key is the naming file plus the url: a file missing from two sheets is reported for
    // each, but a repeat within one sheet only once. It also ends import circles. If a.css and
    // b.css import each other, the second visit to a.css finds b.css already seen and adds nothing
    // more.
    std::set<std::string> seen;
    while (! pending.empty())
    {
        const auto ref = pending.back();
        pending.pop_back();
        const juce::String url (ref.url);
        // Inline data and references into the page itself (an SVG gradient) load nothing.
        if (url.startsWithIgnoreCase ("data:") || url.startsWith ("#") || ! seen.insert (ref.from + "|" + ref.url).second) continue;
        const auto where = ref.url + " (from " + ref.from + ")";
        // Must come before the lookup, which goes by file name and could otherwise accept an
        // outside address that ends in a name the table holds.
        if (url.contains ("://") || url.startsWith ("//"))
        {
            faults.push_back (where + " is loaded from outside the plug-in");
            continue;
        }
        const auto served = vt::provideResource (table, url);
        if (! served)
        {
            faults.push_back (where + " is not in the resource table");
            continue;
        }
        const auto type = served->mimeType.toStdString();
        // A reference with a type needs exactly that type, so data.json fails as a script. One
        // without a type fails only on the fallback type, as logo.webp does.
        if (! ref.type.empty() ? type != ref.type : type == "application/octet-stream")
            faults.push_back (where + " is served as " + type + (ref.type.empty() ? "" : ", not " + ref.type));
        // Goes by the type served, not the type asked for. The sheet's bare file name becomes the
        // from of what it names, without path or query.
        if (type == "text/css")
            for (auto& next : cssReferences (vt::resourceFileName (url).toStdString(), textOf (*served))) pending.push_back (next);
    }
    return faults;
}

std::string joined (const std::vector<std::string>& lines)
{
    std::string all;
    for (auto& line : lines) all += "\n  " + line;
    return all;
}

TEST (FaceReferences, EveryFileThePageLoadsIsServedAsWhatItIs)
{
    const auto table = vt::faceResources();
    const auto faults = faultsOfPage (table);
    EXPECT_TRUE (faults.empty()) << joined (faults);

    // The page really names its scripts, style sheets and fonts: a parser that found nothing
    // would pass any table.
    const auto page = vt::provideResource (table, "index.html");
    ASSERT_TRUE (page.has_value());
    std::set<std::string> types;
    for (auto& ref : htmlReferences ("index.html", textOf (*page))) types.insert (ref.type);
    // A sheet the table lacks is skipped here; its types then have to come from elsewhere or the
    // check below fails.
    for (auto* css : { "vt-lite.css", "gate-lite.css" })
        if (const auto sheet = vt::provideResource (table, css))
            for (auto& ref : cssReferences (css, textOf (*sheet))) types.insert (ref.type);
    for (auto* type : { "text/javascript", "text/css", "font/woff2" }) EXPECT_EQ (types.count (type), 1u) << "the page loads no " << type;
}

TEST (FaceReferences, NamesEachFileThePageCannotGet)
{
    // Covers each way of quoting, a script inside a comment that must not count, and a path with a
    // query that must still find a.js.
    const char html[]
        = "<!doctype html><html><head>"
          "<link rel=\"stylesheet\" href=\"kit.css\"><link rel='stylesheet' href=missing.css>"
          "<!-- <script src=\"commented.js\"></script> -->"
          "</head><body><script src=\"a.js\"></script><script src=\"data.json\"></script>"
          "<img src=\"logo.webp\"><script src=\"https://elsewhere.example/x.js\"></script>"
          "<script src=\"/deep/path/a.js?v=2\"></script></body></html>";
    const char css[]
        = "/* url(old.woff2) */ @font-face { font-family: X; src: url(\"Face.woff2\") format(\"woff2\"); }"
          "@font-face{src:url('Gone.woff2')}"
          ".c { background: url(\"data:image/svg+xml,%3Csvg%3E\") } .k circle { fill: url(#cap) }"
          "@import \"more.css\";";
    const char js[] = "var A;";
    const char json[] = "{}";
    const char font[] = "wOF2";
    const char image[] = "RIFF";
    // The sizes leave out the terminating zero of each array, as the served text would otherwise
    // end in one.
    const vt::ResourceTable table { { { "index.html", html, (int) sizeof (html) - 1 },
                                      { "kit.css", css, (int) sizeof (css) - 1 },
                                      { "a.js", js, (int) sizeof (js) - 1 },
                                      { "data.json", json, (int) sizeof (json) - 1 },
                                      { "logo.webp", image, (int) sizeof (image) - 1 },
                                      { "Face.woff2", font, (int) sizeof (font) - 1 } } };

    auto faults = faultsOfPage (table);
    // The order of faults follows the stack, so both lists are compared sorted. Capitals sort
    // before small letters, which puts Gone.woff2 first.
    std::sort (faults.begin(), faults.end());
    const std::vector<std::string> expected = {
        "Gone.woff2 (from kit.css) is not in the resource table",
        "data.json (from index.html) is served as application/json, not text/javascript",
        "https://elsewhere.example/x.js (from index.html) is loaded from outside the plug-in",
        "logo.webp (from index.html) is served as application/octet-stream",
        "missing.css (from index.html) is not in the resource table",
        "more.css (from kit.css) is not in the resource table",
    };
    EXPECT_EQ (faults, expected) << joined (faults);
}

}   // namespace
