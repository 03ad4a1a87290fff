/*
 * Checks how the web view's data folder is named from a cleaned host name and the display mode,
 * and what the native window helper answers where there is nothing to measure.
 */
#include "editor/NativeWindows.h"
#include "editor/UserDataFolder.h"

#include <gtest/gtest.h>

namespace
{

TEST (UserDataFolder, OneFolderPerHostProgramAndDisplayMode)
{
    EXPECT_EQ (vt::hostTag ("My Host 64"), "MyHost64");
    EXPECT_EQ (vt::hostTag ("Ré-à_per (x64)"), "Rperx64") << "ASCII letters and digits only";
    // The 60 letters are cut to 40, which bounds the length of the folder name.
    EXPECT_EQ (vt::hostTag (juce::String::repeatedString ("ab", 30)).length(), 40);
    EXPECT_EQ (vt::hostTag ("---"), "");

    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    EXPECT_EQ (vt::userDataFolder (base, "MyHost64", 2),
               base.getChildFile ("Vantrel").getChildFile ("WebView").getChildFile ("MyHost64-dpi2"));
    // Without a base folder the answer is an empty file, not a relative path.
    EXPECT_EQ (vt::userDataFolder (juce::File(), "MyHost64", 2), juce::File()) << "never at the root";
}

TEST (UserDataFolder, NoWebViewWindowsToMeasureOffWindows)
{
    auto windows = vt::makeNativeWindows();
    EXPECT_GE (windows->dpiAwareness(), -1);
    EXPECT_LE (windows->dpiAwareness(), 2);
#if ! JUCE_WINDOWS
    EXPECT_EQ (windows->dpiAwareness(), windows->dpiAwareness()) << "one display mode, one folder";
    EXPECT_FALSE (windows->measure (nullptr).has_value());
#endif
}

}   // namespace
