#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// One JUCE message manager for the whole run: the shell's timers and the parameter
// objects expect one, and no test needs a display for it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
