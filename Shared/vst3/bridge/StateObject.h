#pragma once

#include <juce_core/juce_core.h>

namespace vt
{

class ShellProcessor;

// Message thread: one state object for the face, members in the order the face's host
// script reads them. Takes the shell's peak (resets it to 0). "ui" only when asked for.
// fit: the largest scale of the designed size the window's screen holds, so the face offers
// no larger size in a host (0 in the standalone program, which moves its window instead).
// px: the web view's width in screen pixels.
juce::var makeStateObject (ShellProcessor& shell, bool withUi, double clip, double fit, int px);

} // namespace vt
