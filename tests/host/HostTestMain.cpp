#include "HostTest.h"

#include <gtest/gtest.h>

juce::String vt::hosttest::bundlePath;

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: vt_host_test <path to the .vst3 bundle>\n");
        return 2;
    }
    vt::hosttest::bundlePath = juce::String::fromUTF8 (argv[1]);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
