// Fuzzes the saved-state path: any block restored, then saved again. A block must never
// crash, hang or leave a parameter out of range or non-finite, and a refused block must
// leave the saved state exactly as it was.
#include "ShellProcessor.h"
#include "ShellRules.h"

#include <cstdio>
#include <cstdlib>

namespace
{
struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    vt::ShellProcessor shell;
    juce::MemoryBlock baseline;

    Rig()
    {
        shell.setUiText ("baseline");
        shell.winScale = 1.25;
        shell.getStateInformation (baseline);
    }
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzz: %s\n", what);
    std::abort();
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& r = rig();
    auto& shell = r.shell;
    shell.setStateInformation (r.baseline.getData(), (int) r.baseline.getSize());

    juce::MemoryBlock before;
    shell.getStateInformation (before);
    const int stamp = shell.uiStamp.load();

    shell.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    juce::MemoryBlock after;
    shell.getStateInformation (after);
    if (shell.uiStamp.load() == stamp && after != before) fail ("a refused block changed the saved state");
    if (const char* broken = fuzzing::brokenShellRule (shell)) fail (broken);
    return 0;
}
