#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vt
{

// The program's window grows from its top-left corner when the face's size menu enlarges
// the editor, and a larger size would run off the screen. This moves the window back inside
// the work area of the screen it is on whenever it changes size, and once at the start (a
// remembered position from a larger screen). Message thread only.
class WindowOnScreen final : private juce::ComponentListener
{
public:
    explicit WindowOnScreen (juce::Component& window);
    ~WindowOnScreen() override;

    void keep();

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    juce::Component& window;
};

}   // namespace vt
