#include "ProbeEngine.h"
#include "ShellProcessor.h"
#include "XmlGuard.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vt;
using vt::test::ProbeShell;

namespace
{
struct Instance
{
    ProbeShell probe;
    ShellProcessor shell { [this] { return probe.config(); } };

    void set (const char* id, float plain)
    {
        auto* p = shell.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
    float get (const char* id) { return shell.apvts.getRawParameterValue (id)->load(); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        shell.getStateInformation (block);
        return block;
    }
    void restore (const juce::MemoryBlock& block) { shell.setStateInformation (block.getData(), (int) block.getSize()); }
};

juce::MemoryBlock blockOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    auto xml = juce::parseXML (xmlText);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// A correct header in front of any bytes, as a damaged project file might hold them.
juce::MemoryBlock rawBlock (const char* bytes, size_t size)
{
    juce::MemoryBlock b;
    juce::MemoryOutputStream out (b, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) size);
    out.write (bytes, size);
    out.flush();
    return b;
}

juce::MemoryBlock notXml() { return rawBlock ("no xml here", 12); }

juce::MemoryBlock rawBlock (const juce::String& text) { return rawBlock (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1); }

// Runs `body` on a thread with a 1 MB stack, the default of a Windows host's main thread:
// where a block would drive the XML parser's recursion too deep, it overflows there.
void onSmallStack (std::function<void()> body)
{
    struct Runner : juce::Thread
    {
        std::function<void()> work;
        explicit Runner (std::function<void()> w) : juce::Thread ("small stack", 1 << 20), work (std::move (w)) {}
        void run() override { work(); }
    } runner (std::move (body));
    ASSERT_TRUE (runner.startThread());
    runner.waitForThreadToExit (-1);
}

uint32_t storedLength (const juce::MemoryBlock& block)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
}
}   // namespace

TEST (SavedState, RoundTripIntoAFreshInstance)
{
    Instance a;
    a.set ("threshold", -50.0f);
    a.set ("range", 12.5f);
    a.set ("release", 900.0f);
    a.set ("bypass", 1.0f);
    a.shell.setUiText ("{\"size\":\"L\"}");
    a.shell.winScale = 1.5;
    a.probe.engine->saved = "engine data";

    Instance b;
    b.restore (a.save());
    EXPECT_FLOAT_EQ (b.get ("threshold"), -50.0f);
    EXPECT_FLOAT_EQ (b.get ("range"), 12.5f);
    EXPECT_NEAR (b.get ("release"), 900.0f, 0.01f);
    EXPECT_EQ (b.get ("bypass"), 1.0f);
    EXPECT_EQ (b.shell.getUiText(), "{\"size\":\"L\"}");
    EXPECT_EQ (b.shell.winScale.load(), 1.5);
    EXPECT_EQ (b.probe.log.loaded, "engine data");
    EXPECT_EQ (b.shell.uiStamp.load(), 1);

    b.restore (a.save());
    EXPECT_EQ (b.shell.uiStamp.load(), 2);
}

TEST (SavedState, ScaleAndFaceTextRules)
{
    Instance fresh;   // never opened its editor: no scale in its block
    Instance target;
    target.shell.winScale = 0.8;
    target.restore (fresh.save());
    EXPECT_EQ (target.shell.winScale.load(), 0.8);
    EXPECT_EQ (target.shell.getUiText(), "");

    const auto longText = juce::String::repeatedString ("x", 9000);
    target.restore (blockOf ("<VTPLUGIN ui=\"" + longText + "\"/>"));
    EXPECT_EQ (target.shell.getUiText(), longText.substring (0, 8000));
    target.shell.setUiText (longText + "y");
    EXPECT_EQ (target.shell.getUiText().length(), 8000);
}

TEST (SavedState, BlockLayout)
{
    Instance a;
    a.shell.setUiText ("two\nlines");
    a.shell.winScale = 1.25;
    const auto block = a.save();
    const auto* bytes = static_cast<const uint8_t*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (storedLength (block), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) storedLength (block));
    EXPECT_FALSE (text.containsChar ('\n'));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VTPLUGIN");
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "ui");
    EXPECT_EQ (xml->getAttributeName (1), "winScale");
    EXPECT_EQ (xml->getAttributeName (2), "eng");
    EXPECT_EQ (xml->getStringAttribute ("ui"), "two\nlines");

    juce::StringArray ids;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        EXPECT_TRUE (child->hasAttribute ("value"));
        ids.add (child->getStringAttribute ("id"));
    }
    ids.sort (false);
    EXPECT_EQ (ids, juce::StringArray ({ "bypass", "range", "release", "threshold" }));
}

TEST (SavedState, UnusableBlocksChangeNothing)
{
    Instance a;
    a.set ("threshold", -33.0f);
    a.shell.setUiText ("kept");
    a.shell.winScale = 1.1;
    const auto good = a.save();
    const auto before = a.save();

    auto withHeader = [&] (uint32_t magic, int32_t length) {
        juce::MemoryBlock b (good);
        auto* bytes = static_cast<char*> (b.getData());
        for (int i = 0; i < 4; ++i)
        {
            bytes[i] = (char) ((magic >> (8 * i)) & 0xFF);
            bytes[4 + i] = (char) (((uint32_t) length >> (8 * i)) & 0xFF);
        }
        return b;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    const Case cases[] = {
        { "empty", {} },
        { "8 bytes", juce::MemoryBlock (good.getData(), 8) },
        { "5 bytes", juce::MemoryBlock (good.getData(), 5) },
        { "wrong magic", withHeader (0x21324357, (int32_t) good.getSize() - 9) },
        { "zero length", withHeader (0x21324356, 0) },
        { "negative length", withHeader (0x21324356, -5) },
        { "not XML", notXml() },
        { "other root", blockOf ("<OTHER ui=\"lost\" winScale=\"3\"><PARAM id=\"threshold\" value=\"-1\"/></OTHER>") },
    };
    for (auto& c : cases)
    {
        a.restore (c.block);
        EXPECT_FLOAT_EQ (a.get ("threshold"), -33.0f) << c.what;
        EXPECT_EQ (a.shell.getUiText(), "kept") << c.what;
        EXPECT_EQ (a.shell.winScale.load(), 1.1) << c.what;
        EXPECT_EQ (a.shell.uiStamp.load(), 0) << c.what;
        EXPECT_EQ (a.probe.log.loaded, "") << c.what;
        EXPECT_EQ (a.save(), before) << c.what;
    }
}

TEST (SavedState, StoredLengthBeyondTheBlockReadsWhatIsThere)
{
    Instance a;
    a.set ("range", 70.0f);
    auto block = a.save();
    auto* bytes = static_cast<char*> (block.getData());
    const uint32_t tooLong = (uint32_t) block.getSize() + 1000;
    for (int i = 0; i < 4; ++i) bytes[4 + i] = (char) ((tooLong >> (8 * i)) & 0xFF);

    Instance b;
    b.restore (block);
    EXPECT_FLOAT_EQ (b.get ("range"), 70.0f);
    EXPECT_EQ (b.shell.uiStamp.load(), 1);
}

TEST (SavedState, StoredValuesAreLimitedAndUnknownAttributesKept)
{
    Instance a;
    a.set ("release", 300.0f);
    a.restore (
        blockOf ("<vtplugin ui=\"t\" future=\"kept\" eng=\"e\">"
                 "<PARAM id=\"threshold\" value=\"1e30\"/>"
                 "<PARAM id=\"range\" value=\"-inf\"/>"
                 "<PARAM id=\"release\" value=\"abc\"/>"
                 "<PARAM id=\"bypass\" value=\"nan\"/>"
                 "<EXTRA note=\"also kept\"/>"
                 "</vtplugin>"));
    EXPECT_EQ (a.get ("threshold"), 0.0f);
    EXPECT_EQ (a.get ("range"), 0.0f);
    EXPECT_NEAR (a.get ("release"), 300.0f, 0.01f);   // unreadable: the value stays
    EXPECT_EQ (a.get ("bypass"), 0.0f);
    for (auto* id : { "threshold", "range", "release", "bypass" }) EXPECT_TRUE (std::isfinite (a.get (id))) << id;
    EXPECT_EQ (a.probe.log.loaded, "e");

    const auto block = a.save();
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VTPLUGIN");
    EXPECT_EQ (xml->getStringAttribute ("future"), "kept");
    ASSERT_NE (xml->getChildByName ("EXTRA"), nullptr);
    EXPECT_EQ (xml->getChildByName ("EXTRA")->getStringAttribute ("note"), "also kept");
}

TEST (SavedState, MalformedUtf8IsReadSafely)
{
    // Found by the state fuzzer: invalid bytes inside the XML text once made the parser
    // read past the end of the block.
    Instance a;
    const char cut[] = "<VTPLUGIN ui=\"x\xff\xfe\"><PARAM id=\"range\" value=\"20\"/><PARA\xff\xff\xff\xff\xff";
    a.restore (rawBlock (cut, sizeof (cut) - 1));   // unterminated: refused, and nothing read out of bounds
    EXPECT_FLOAT_EQ (a.get ("range"), 40.0f);

    const char raw[] = "<VTPLUGIN ui=\"x\xff\"><PARAM id=\"range\" value=\"20\"/></VTPLUGIN>";
    a.restore (rawBlock (raw, sizeof (raw)));
    EXPECT_FLOAT_EQ (a.get ("range"), 20.0f);
    EXPECT_EQ (a.shell.getUiText(), juce::String::fromUTF8 ("x\xef\xbf\xbd"));
}

TEST (SavedState, TextThatWouldHangTheXmlParserIsRefused)
{
    // Found by the state fuzzer: a processing instruction followed by text inside an element
    // sends JUCE's parser into an endless loop. Such a block is refused; the declaration at
    // the start, which every saved block has, is still fine.
    Instance a;
    a.restore (blockOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><VTPLUGIN ui=\"ok\"/>"));
    EXPECT_EQ (a.shell.getUiText(), "ok");

    const char hang[] = "<VTPLUGIN ui=\"lost\"><PARAM id=\"range\" value=\"20\"/><?pi?>text</VTPLUGIN>";
    a.restore (rawBlock (hang, sizeof (hang)));
    EXPECT_EQ (a.shell.getUiText(), "ok");
    EXPECT_FLOAT_EQ (a.get ("range"), 40.0f);
}

TEST (SavedState, ValuesUnderAnotherTagAreLimitedToo)
{
    // Found by the state fuzzer: the parameter-state object reads a value from any child
    // whose id names a parameter, not only from PARAM children.
    Instance a;
    a.set ("range", 25.0f);
    a.restore (blockOf ("<VTPLUGIN><OTHER id=\"range\" value=\"nan\"/><OTHER id=\"threshold\" value=\"-1e9\"/></VTPLUGIN>"));
    EXPECT_FLOAT_EQ (a.get ("range"), 25.0f);
    EXPECT_FLOAT_EQ (a.get ("threshold"), -80.0f);
}

TEST (SavedState, TextThatWouldOverflowTheXmlParsersStackIsRefused)
{
    // JUCE's parser expands DTD entities and nests elements recursively: a self-referring
    // entity, or a block nested thousands deep, overflows the stack. Saved blocks never hold
    // a DTD and nest two deep, so any DTD or entity declaration and any nesting deeper than
    // a small bound is refused before the parser sees it.
    const char entity[] = "<!DOCTYPE VTPLUGIN [<!ENTITY e \"x&e;\">]><VTPLUGIN ui=\"&e;\"/>";
    auto nested = [] (int depth, const char* open, const char* close) {
        return "<VTPLUGIN ui=\"lost\">" + juce::String::repeatedString (open, depth - 1) + juce::String::repeatedString (close, depth - 1)
               + "</VTPLUGIN>";
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    const Case refused[] = {
        { "self-referring entity", rawBlock (entity, sizeof (entity)) },
        { "entity declared in lower case", rawBlock ("<!DOCTYPE VTPLUGIN [<!entity e \"x&e;\">]><VTPLUGIN ui=\"&e;\"/>") },
        { "a DTD in lower case", rawBlock ("<!doctype VTPLUGIN><VTPLUGIN ui=\"lost\"/>") },
        { "20,000 nested elements", rawBlock ("<VTPLUGIN>" + juce::String::repeatedString ("<a>", 20000)) },
        { "one level past the bound", rawBlock (nested (33, "<a>", "</a>")) },
        // What a scan that only counted tags would miss: the broken reference swallows the
        // quote for JUCE, which reads "></a>" as part of the value and nests every <a>.
        { "nesting behind broken references", rawBlock (nested (20000, "<a x=\"&#x\"></a>\">", "")) },
        // JUCE skips comments inside a tag, quotes in them included.
        { "nesting behind comments in tags", rawBlock (nested (20000, "<a <!--\"-->>", "")) },
    };

    Instance a;
    a.set ("threshold", -33.0f);
    a.shell.setUiText ("kept");
    a.shell.winScale = 1.1;
    const auto before = a.save();
    for (auto& c : refused)
    {
        onSmallStack ([&] { a.restore (c.block); });
        EXPECT_EQ (a.shell.uiStamp.load(), 0) << c.what;
        EXPECT_EQ (a.shell.getUiText(), "kept") << c.what;
        EXPECT_EQ (a.save(), before) << c.what;
    }

    // Nesting up to the bound, and ordinary XML around a block, still load.
    onSmallStack ([&] { a.restore (rawBlock (nested (32, "<a>", "</a>"))); });
    EXPECT_EQ (a.shell.uiStamp.load(), 1);
    EXPECT_EQ (a.shell.getUiText(), "lost");
    onSmallStack ([&] {
        a.restore (
            rawBlock ("<?xml version=\"1.0\"?>\n<!-- saved -->\n<VTPLUGIN ui=\"a&amp;b&#10;c&#x41;\">\n"
                      "  <PARAM id='range' value=\"20\"/> <!-- <a><a><a> -->\n</VTPLUGIN>"));
    });
    EXPECT_EQ (a.shell.uiStamp.load(), 2);
    EXPECT_EQ (a.shell.getUiText(), "a&b\ncA");
    EXPECT_FLOAT_EQ (a.get ("range"), 20.0f);
}

TEST (SavedState, AParameterWithoutAValueKeepsItsCurrentValue)
{
    Instance a;
    a.set ("range", 25.0f);
    a.set ("release", 900.0f);
    a.restore (blockOf ("<VTPLUGIN><PARAM id=\"range\"/><OTHER id=\"release\" note=\"no value\"/></VTPLUGIN>"));
    EXPECT_EQ (a.shell.uiStamp.load(), 1);
    EXPECT_FLOAT_EQ (a.get ("range"), 25.0f);
    EXPECT_NEAR (a.get ("release"), 900.0f, 0.01f);
}

TEST (SavedState, BlocksBeyondSaneBoundsAreRefusedBeforeParsing)
{
    // JUCE's parser and the value tree spend time per attribute that grows with their number:
    // a block of 80,000 attribute names held the host's thread 1.6 s, 320,000 names 19 s.
    // What no saved block comes near is refused before the parser sees it.

    // The root with `rootNames` attributes besides "ui" and an "eng" of `engBytes` bytes, one
    // PARAM child, then `children - 1` more children with `childNames` attributes each; every
    // name new, as the parser's costs grow with the names it has seen.
    auto block = [] (int rootNames, int children, int childNames, int engBytes) {
        juce::MemoryOutputStream xml;
        auto names = [&xml] (const juce::String& prefix, int count) {
            for (int i = 0; i < count; ++i) xml << " " << prefix << i << "=\"1\"";
        };
        xml << "<VTPLUGIN ui=\"lost\"";
        names ("n", rootNames);
        if (engBytes > 0) xml << " eng=\"" << juce::String::repeatedString ("e", engBytes) << "\"";
        xml << "><PARAM id=\"range\" value=\"20\"/>";
        for (int e = 1; e < children; ++e)
        {
            xml << "<X";
            names ("c" + juce::String (e) + "_", childNames);
            xml << "/>";
        }
        xml << "</VTPLUGIN>";
        return rawBlock (xml.toString());
    };
    constexpr int maxNames = vt::maxXmlAttributesPerElement, maxElements = vt::maxXmlElements;

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    const Case refused[] = {
        { "60,000 attribute names", block (60000, 1, 0, 0) },
        { "80,000 attribute names (0.87 MB)", block (80000, 1, 0, 0) },
        { "160,000 attribute names", block (160000, 1, 0, 0) },
        { "320,000 attribute names (3.7 MB)", block (320000, 1, 0, 0) },
        { "one attribute past the bound on the root", block (maxNames, 1, 0, 0) },
        { "one attribute past the bound on a child", block (0, 2, maxNames + 1, 0) },
        { "one element past the bound", block (0, maxElements, 0, 0) },
        { "100,000 elements", block (0, 100000, 0, 0) },
        { "text past the size bound", block (0, 1, 0, vt::maxXmlBytes) },
    };

    Instance a;
    a.set ("range", 33.0f);
    a.shell.setUiText ("kept");
    a.shell.winScale = 1.1;
    const auto before = a.save();
    for (auto& c : refused)
    {
        a.restore (c.block);
        EXPECT_EQ (a.shell.uiStamp.load(), 0) << c.what;
        EXPECT_EQ (a.shell.getUiText(), "kept") << c.what;
        EXPECT_EQ (a.probe.log.loaded, "") << c.what;
        EXPECT_EQ (a.save(), before) << c.what;
    }

    // Up to the bounds, blocks load.
    const Case loaded[] = {
        { "as many attributes as allowed", block (maxNames - 1, 1, 0, 0) },
        { "as many elements as allowed", block (0, maxElements - 1, 0, 0) },
        { "text just inside the size bound", block (0, 1, 0, vt::maxXmlBytes - 200) },
        { "every element as full as allowed", block (maxNames - 1, maxElements - 1, maxNames, 0) },
    };
    int stamp = 0;
    for (auto& c : loaded)
    {
        a.restore (c.block);
        EXPECT_EQ (a.shell.uiStamp.load(), ++stamp) << c.what;
        EXPECT_EQ (a.shell.getUiText(), "lost") << c.what;
        EXPECT_FLOAT_EQ (a.get ("range"), 20.0f) << c.what;
        a.restore (before);
        ++stamp;
    }
}

TEST (SavedState, TheLargestBlockTheShellWritesLoads)
{
    // The longest face text, every character one the writer escapes as a numeric reference.
    Instance a;
    a.shell.setUiText (
        juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0x1F600), ShellProcessor::maxUiTextLength));
    a.shell.winScale = 1.25;
    const auto block = a.save();
    EXPECT_GT (block.getSize(), 60000u);

    Instance b;
    b.restore (block);
    EXPECT_EQ (b.shell.uiStamp.load(), 1);
    EXPECT_EQ (b.shell.getUiText(), a.shell.getUiText());
    EXPECT_EQ (b.save(), block);
}
