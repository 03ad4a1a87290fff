#pragma once

#include <juce_core/juce_core.h>

namespace vt
{

// What the bridge needs from the window that shows the face. The editor implements it with
// its web view; tests use a stand-in, so the bridge runs without a display.
class FaceLink
{
public:
    virtual ~FaceLink() = default;

    // A web view exists to talk to.
    virtual bool hasFace() const = 0;
    virtual void sendToFace (const juce::Identifier& event, const juce::var& object) = 0;
    // The same with the object already in its JSON text, as JUCE's serialiser writes it on one
    // line; by default handed on as the object it describes.
    virtual void sendJsonToFace (const juce::Identifier& event, const juce::String& json) { sendToFace (event, juce::JSON::parse (json)); }

    // The largest scale of the designed size that fits the screen.
    virtual double fitScale() const = 0;
    // Resize the window to this scale of the designed size.
    virtual void zoomTo (double scale) = 0;

    // Match the web view to the host's window, and the visible fraction it found (0.2 ... 1).
    virtual void measureWindow() = 0;
    virtual double visibleFraction() const = 0;

    // The web view's width in the screen's own pixels (0: not known). The page compares it
    // with its own width to draw its canvases at the pixel density really shown, which a web
    // view that zooms the page by itself (WebKitGTK under a large font resolution) hides.
    virtual int webViewPixels() const { return 0; }

    // The face has just announced itself.
    virtual void faceReady() {}

    // Someone can see the face: its window is not hidden, unmapped or minimised.
    virtual bool faceSeen() const { return true; }
};

}   // namespace vt
