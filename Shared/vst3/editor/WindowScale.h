#pragma once

#include <juce_graphics/juce_graphics.h>
#include <optional>

// The editor's size arithmetic, kept apart from any window so it can be checked headless.
namespace vt::windowScale
{

// The largest scale of the designed size that fits a display's user area (never below 0.4;
// 1 when the arithmetic gives nothing usable).
double fitScale (juce::Rectangle<int> userArea, int designWidth, int designHeight);

// The scale an editor opens at: a remembered scale when it is plausible, else 1; never more
// than fits the screen.
double initialScale (double storedScale, double fit);

// The editor size for a scale, each side rounded to the nearest pixel.
juce::Rectangle<int> sizeFor (double scale, int designWidth, int designHeight);

struct SizeLimits
{
    int minWidth, minHeight, maxWidth, maxHeight;
};

// From two fifths up to twice the designed size.
SizeLimits sizeLimits (int designWidth, int designHeight);

// The scale to remember for an editor width; none for windows too narrow to mean anything.
std::optional<double> scaleToStore (int editorWidth, int designWidth);

// Widths in screen pixels: the editor's native window, and the web view's outer and inner
// windows.
struct NativeWidths
{
    int host = 0, webOuter = 0, webInner = 0;
};

struct WebFit
{
    double webScale = 1.0;
    double clip = 1.0;
    bool resize = false;   // webScale changed: the web view's bounds must follow
};

// Matches the web view to the host's window when their scaling disagrees by more than 1.5 %;
// once they agree, measures how much of the page really shows.
WebFit fitWebView (NativeWidths widths, double webScale, double clip);

} // namespace vt::windowScale
