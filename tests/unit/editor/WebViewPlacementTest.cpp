#include "MessagePump.h"
#include "editor/WebViewPlacement.h"

#include <gtest/gtest.h>

using vt::WebViewPlacement;

// The web view is re-placed (later, on the message thread) whenever the editor moves inside
// its window, since JUCE itself only follows the web view component's own moves.
TEST (WebViewPlacement, ReplacesAfterTheEditorMovesWithinItsParent)
{
    juce::Component window, editor;
    window.setBounds (0, 0, 1000, 700);
    window.addChildComponent (editor);
    editor.setBounds (0, 0, 900, 560);

    int replaced = 0;
    WebViewPlacement placement (editor, [&] { ++replaced; });
    vt::test::pumpMessages (20);
    const int atStart = replaced;

    editor.setTopLeftPosition (0, 27);   // a wrapper laying out its bar late
    vt::test::pumpMessages (20);
    EXPECT_EQ (replaced, atStart + 1);

    editor.setSize (800, 498);   // a resize moves the web view by itself
    vt::test::pumpMessages (20);
    EXPECT_EQ (replaced, atStart + 1);

    placement.replaceSoon();   // as after the face's "ready"
    placement.replaceSoon();   // requests before it runs are merged
    vt::test::pumpMessages (20);
    EXPECT_EQ (replaced, atStart + 2);
}
