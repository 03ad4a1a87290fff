#pragma once

#include "FaceLink.h"

namespace vt
{

class ShellProcessor;

// The plug-in's half of the face bridge: acts on the face's messages (event "vt") and sends
// the state stream (event "vtState"). Message thread only.
class FaceBridge
{
public:
    FaceBridge (ShellProcessor& shell, FaceLink& link);
    // Ends the gestures still open, so no host is left with a knob held.
    ~FaceBridge();

    // One message from the face; anything unusable is dropped without an answer.
    void onFaceMessage (const juce::var& message);

    // Every 33 ms: measure the window on schedule, notice restored state, send the state.
    // While no one can see the face, the stream rests: one object tells the face ("shown"
    // false) so it stops drawing, and the first one after it is seen again says true.
    void tick();

    // Sends one state object once the face is ready.
    void sendState (bool withUi);

    bool isSeen() const { return seen; }

    // A resize starts the frequent measuring again.
    void windowResized() { ticks = 0; }

    void endOpenGestures();

    bool isReady() const { return ready; }
    const juce::StringArray& openGestures() const { return grabbed; }

    static constexpr int maxIdLength = 64;
    static constexpr int frequentTicks = 150;   // after an open or resize, measure every tick
    static constexpr int measureEvery = 30;     // then about once a second

private:
    void setValue (const juce::String& id, const juce::var& v);
    void grab (const juce::String& id, const juce::var& v);
    void zoom (const juce::var& v);

    ShellProcessor& shell;
    FaceLink& link;
    juce::StringArray grabbed;
    bool ready = false;
    bool seen = true;
    bool announceSeen = false;   // the next object carries "shown"
    double fit = 1.0;            // the screen's largest scale, as last asked
    int seenUiStamp = -1;
    int ticks = 0;
};

}   // namespace vt
