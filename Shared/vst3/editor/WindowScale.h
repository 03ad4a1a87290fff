#pragma once

#include <juce_graphics/juce_graphics.h>
#include <optional>

// The editor's size arithmetic, kept apart from any window so it can be checked headless.
namespace vt::windowScale
{

// The editor's resize limits as scales of the designed size. Every size the editor takes, by
// zoom, by resize or from the stored scale, lies within them.
constexpr double minScale = 0.4, maxScale = 2.0;

// The scale held to the limits (not a number stays so: the caller refuses it).
double limitScale (double scale);

// The largest scale of the designed size that fits a display's user area (never below 0.4;
// 1 when the arithmetic gives nothing usable).
double fitScale (juce::Rectangle<int> userArea, int designWidth, int designHeight);

// The scale an editor opens at: a remembered scale when it lies within the limits, else 1;
// never more than fits the screen.
double initialScale (double storedScale, double fit);

// The scale a "zoom" request asks for: at least half the designed size, at most the limit and
// what fits the screen.
double zoomScale (double requested, double fit);

// The editor size for a scale, each side rounded to the nearest pixel.
juce::Rectangle<int> sizeFor (double scale, int designWidth, int designHeight);

struct SizeLimits
{
    int minWidth, minHeight, maxWidth, maxHeight;
};

// The designed size at minScale and at maxScale.
SizeLimits sizeLimits (int designWidth, int designHeight);

// The scale to remember for an editor width, held to the limits; none for windows too narrow
// to mean anything.
std::optional<double> scaleToStore (int editorWidth, int designWidth);

// The scale GTK programs on X11 draw at: GDK_SCALE (a whole number; anything else counts as 1)
// times the font resolution Xft.dpi over 96 (0: not set) times GDK_DPI_SCALE (when positive).
// Held to 1 ... 4: a small font resolution shrinks text, not windows.
double desktopScale (const juce::String& gdkScale, const juce::String& gdkDpiScale, double xftDpi);

// What the desktop's scale asks beyond the scale JUCE already draws windows at (the display's,
// times a program-wide one); never below 1.
double scaleBeyond (double desktop, double alreadyDrawnAt);

// The scale a plug-in editor draws at: the host's content scale when the host gives one (JUCE's
// wrappers pass 1 when it gives none), else the desktop's scale JUCE leaves out.
double contentScale (double hostScale, double desktopBeyond);

// A window's bounds moved, never resized, to lie inside a screen's work area as far as they
// can; a window larger than the area keeps to its top-left corner, so the title bar stays
// within reach.
juce::Rectangle<int> keepInside (juce::Rectangle<int> window, juce::Rectangle<int> area);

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

}   // namespace vt::windowScale
