// The editor without a display (so without a web view): the sizes it takes, the scale it
// stores and what the host hears of it.
#include "ProbeEngine.h"
#include "ShellProcessor.h"
#include "editor/ShellEditor.h"
#include "editor/WindowScale.h"

#include <gtest/gtest.h>

using namespace vt;

namespace
{
struct StateChanges : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged) ++count;
    }
    int count = 0;
};

TEST (ShellEditorWindow, ResizesStoreTheirScaleWithinTheLimitsAndTellTheHost)
{
    test::ProbeShell probe;
    ShellProcessor shell ([&] { return probe.config(); });
    shell.winScale = 0.8;
    StateChanges host;
    shell.addListener (&host);
    {
        ShellEditor editor (shell);
        const auto opening = windowScale::sizeFor (std::min (editor.fitScale(), 0.8), 900, 560);
        EXPECT_EQ (editor.getWidth(), opening.getWidth());
        EXPECT_EQ (editor.getHeight(), opening.getHeight());
        EXPECT_EQ (host.count, 0) << "opening changes nothing the user did";

        editor.setSize (1350, 840);
        EXPECT_DOUBLE_EQ (shell.winScale.load(), 1.5);
        EXPECT_EQ (host.count, 1);

        editor.setSize (2700, 1680);   // a host that ignores the limits
        EXPECT_DOUBLE_EQ (shell.winScale.load(), 2.0);
        EXPECT_EQ (host.count, 2);
    }
    shell.removeListener (&host);

    ShellEditor again (shell);
    const auto reopened = windowScale::sizeFor (std::min (again.fitScale(), 2.0), 900, 560);
    EXPECT_EQ (again.getWidth(), reopened.getWidth()) << "the next open uses the stored scale";
}
}   // namespace
