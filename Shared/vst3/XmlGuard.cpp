#include "XmlGuard.h"

#include <cstring>

namespace vt
{

namespace
{
// White space and name characters as JUCE's parser reads them, ASCII only: a tag with
// anything else in it is refused rather than second-guessed.
bool isSpace (char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool isLetterOrDigit (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isNameChar (char c) { return isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.'; }

// `p` at '&': past a reference such as "&amp;", "&#10;" or "&#x41;" (letters, digits and
// '#' up to ';'), or null. JUCE reads an unfinished one up to the next ';' wherever it
// lies, past quotes and tags, so the walk could no longer follow it.
const char* skipReference (const char* p)
{
    const char* q = p + 1;
    while (isLetterOrDigit (*q) || *q == '#') ++q;
    return *q == ';' && q > p + 1 ? q + 1 : nullptr;
}

// Text or a quoted value up to `stop` (or the end), every reference in it well formed.
const char* skipText (const char* p, char stop)
{
    while (p != nullptr && *p != stop && *p != 0) p = *p == '&' ? skipReference (p) : p + 1;
    return p;
}

// `p` just past "<name": the attributes, then ">" (opens, returns 1), "/>" (returns 0),
// or anything else (-1), with `p` moved past the tag. More than the allowed number of
// attributes counts as anything else.
int readTagRest (const char*& p)
{
    for (int attributes = 0;; ++attributes)
    {
        if (attributes > maxXmlAttributesPerElement) return -1;
        while (isSpace (*p)) ++p;
        if (p[0] == '/' && p[1] == '>')
        {
            p += 2;
            return 0;
        }
        if (*p == '>')
        {
            ++p;
            return 1;
        }
        if (! isNameChar (*p)) return -1;
        while (isNameChar (*p)) ++p;
        while (isSpace (*p)) ++p;
        if (*p != '=') return -1;
        ++p;
        while (isSpace (*p)) ++p;
        const char quote = *p;
        if (quote != '"' && quote != '\'') return -1;
        p = skipText (p + 1, quote);
        if (p == nullptr || *p != quote) return -1;
        ++p;
    }
}

const char* skipPast (const char* p, const char* end)
{
    const char* at = std::strstr (p, end);
    return at != nullptr ? at + std::strlen (end) : nullptr;
}

// Comments, character data and the declaration hold no elements. Returns the end of the
// one at `p`, looked for from where the parser looks for it; `p` itself when none starts
// there, null when it is unterminated.
const char* skipNonElement (const char* p)
{
    struct Span
    {
        const char* open;
        const char* close;
    };
    static constexpr Span spans[] = { { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" } };
    for (const auto& span : spans)
        if (const auto length = std::strlen (span.open); std::strncmp (p, span.open, length) == 0) return skipPast (p + length, span.close);
    return p;
}

// Walks the text as JUCE's parser does, up to the end of the first element, and counts
// how deep it nests and how many elements it holds. Whatever the walk cannot follow
// exactly is refused.
bool isWithinBounds (const char* p)
{
    int depth = 0, elements = 0;
    for (;;)
    {
        p = skipText (p, '<');
        if (p == nullptr) return false;
        if (*p == 0) return true;   // the parser stops at the end of the text

        if (const char* past = skipNonElement (p); past != p)
        {
            if (past == nullptr) return true;   // unterminated: the parser stops there
            p = past;
            continue;
        }
        if (p[1] == '/')
        {
            p = std::strchr (p, '>');
            if (p == nullptr || --depth <= 0) return true;   // the parser stops once the outermost element is closed
            ++p;
            continue;
        }
        if (! isNameChar (p[1]) || ++elements > maxXmlElements)
            return false;   // a DTD, markup a saved block never holds, or too many elements
        for (++p; isNameChar (*p); ++p) {}

        const int opened = readTagRest (p);
        if (opened < 0) return false;
        depth += opened;
        if (depth > maxXmlDepth) return false;
        if (depth == 0) return true;   // an empty outermost element
    }
}

// Blocks never hold a processing instruction past the XML declaration.
bool hasInnerProcessingInstruction (const juce::String& text)
{
    const auto body = text.trimStart();
    int from = 0;
    if (body.startsWith ("<?")) from = body.indexOf ("?>");
    return from < 0 || body.indexOf (from, "<?") >= 0;
}
}   // namespace

bool isSafeForXmlParser (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxXmlBytes) return false;
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY")) return false;
    if (hasInnerProcessingInstruction (text)) return false;
    return isWithinBounds (text.toRawUTF8());
}

}   // namespace vt
