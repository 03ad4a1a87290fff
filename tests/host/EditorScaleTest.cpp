// The built bundles' editors opened through JUCE's VST3 and LV2 hosting on a display: without a
// content scale from the host they follow the desktop's scale (GDK_SCALE, Xft.dpi), and a
// host's own scale replaces the desktop's rather than adding to it. Needs a display and
// VT_DESKTOP_SCALE, the scale the desktop of the run asks for (run-editor-scale-test.sh).
#include "HostTest.h"

#include <gtest/gtest.h>

using vt::hosttest::bundlePath;
using vt::hosttest::lv2BundlePath;
using vt::hosttest::settledSize;

namespace vt::hosttest
{
void handleXErrorsAsAHostDoes();
}

namespace
{
struct Sizes
{
    juce::Rectangle<int> opened, hostScaled;
};

// With VT_EDITOR_SHOTS set, a picture of the whole screen once the face has had time to draw,
// keeping the message loop running meanwhile so the editor stays alive.
void screenshot (const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VT_EDITOR_SHOTS", {});
    if (folder.isEmpty()) return;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (6000);
    juce::ChildProcess import;
    if (! import.start (juce::StringArray { "import", "-window", "root", folder + "/" + name + ".png" })) return;
    for (int i = 0; i < 200 && import.isRunning(); ++i) juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

Sizes openEditor (juce::AudioPluginFormat& format, const juce::String& path, const juce::String& shotName)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    if (types.size() != 1)
    {
        ADD_FAILURE() << "expected one plug-in in " << path << ", found " << types.size();
        return {};
    }
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << error;
        return {};
    }

    Sizes sizes;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        if (editor == nullptr)
        {
            ADD_FAILURE() << "no editor";
            return {};
        }
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        sizes.opened = settledSize (*editor);
        screenshot (shotName + "-opened");
        editor->setScaleFactor (2.0f);   // as a host on a screen at 200 % would
        sizes.hostScaled = settledSize (*editor);
        screenshot (shotName + "-host-200");
        editor->setVisible (false);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    return sizes;
}

void expectFollowsTheDesktop (const Sizes& sizes, double desktop)
{
    // The host's 200 % shows the designed size doubled, whatever the desktop says; without it
    // the editor shows the designed size at the desktop's scale.
    ASSERT_GT (sizes.hostScaled.getWidth(), 100);
    const auto designed = sizes.hostScaled.toDouble() / 2.0;
    EXPECT_NEAR (sizes.opened.getWidth(), designed.getWidth() * desktop, 2.0)
        << "opened " << sizes.opened.toString() << ", at the host's 200 % " << sizes.hostScaled.toString();
    EXPECT_NEAR (sizes.opened.getHeight(), designed.getHeight() * desktop, 2.0)
        << "opened " << sizes.opened.toString() << ", at the host's 200 % " << sizes.hostScaled.toString();
    std::printf ("editor opened %dx%d, at the host's 200 %% %dx%d (desktop scale %.2f)\n", sizes.opened.getWidth(),
                 sizes.opened.getHeight(), sizes.hostScaled.getWidth(), sizes.hostScaled.getHeight(), desktop);
}

struct HostedEditor : ::testing::Test
{
    double desktop = 0.0;

    void SetUp() override
    {
        desktop = juce::SystemStats::getEnvironmentVariable ("VT_DESKTOP_SCALE", {}).getDoubleValue();
        if (desktop <= 0.0 || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "needs a display and VT_DESKTOP_SCALE";
        vt::hosttest::handleXErrorsAsAHostDoes();
    }
};
}   // namespace

TEST_F (HostedEditor, Vst3FollowsTheDesktopScaleUnlessTheHostGivesOne)
{
    juce::VST3PluginFormat format;
    expectFollowsTheDesktop (openEditor (format, bundlePath, "vst3"), desktop);
}

TEST_F (HostedEditor, Lv2FollowsTheDesktopScaleUnlessTheHostGivesOne)
{
    if (lv2BundlePath.isEmpty()) GTEST_SKIP() << "VT_LV2_BUNDLE not set";
    juce::LV2PluginFormat format;
    expectFollowsTheDesktop (openEditor (format, lv2BundlePath, "lv2"), desktop);
}
