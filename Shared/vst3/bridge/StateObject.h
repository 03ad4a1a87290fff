#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vt
{

class ShellProcessor;

// What one state object carries besides the shell's own values.
struct StateExtras
{
    bool withUi = false;   // the face's text, after "ready" or a restore
    double clip = 1.0;     // the visible fraction of the page
    // The largest scale of the designed size the window's screen holds, so the face offers no
    // larger size in a host (0 in the standalone program, which moves its window instead).
    double fit = 1.0;
    int px = 0;                  // the web view's width in screen pixels
    std::optional<bool> shown;   // said only when it changes, or to a page that starts unseen
};

// Message thread: one state object for the face as its JSON text, members in the order the
// face's host script reads them. Takes the shell's peak (resets it to 0).
juce::String stateObjectJson (ShellProcessor& shell, const StateExtras& extras);

}   // namespace vt
