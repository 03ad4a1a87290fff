/*
 * Turns screen areas, stored settings and measured window widths into editor scales, sizes and
 * positions. An editor's opening size runs from fitScale through initialScale to sizeFor, and
 * scaleToStore turns a width back into a scale for next time. Nothing here holds state: each
 * result depends on the arguments alone, and fitWebView hands back the web view's scale and clip
 * for the caller to keep.
 */
#include "WindowScale.h"

#include <cmath>

namespace vt::windowScale
{

double fitScale (juce::Rectangle<int> userArea, int designWidth, int designHeight)
{
    // The tighter side decides: a 1920 x 1040 area and a 1000 x 700 design give min (1.278,
    // 1.690), so 1.278.
    const auto s = std::min (0.86 * userArea.getHeight() / designHeight, 0.88 * userArea.getWidth() / designWidth);
    if (! std::isfinite (s)) return 1.0;
    return std::max (s, 0.4);
}

double limitScale (double scale) { return std::isnan (scale) ? scale : juce::jlimit (minScale, maxScale, scale); }

double initialScale (double storedScale, double fit)
{
    // Not a number fails both comparisons, so it opens at 1 like a value out of range.
    const bool inside = storedScale >= minScale && storedScale <= maxScale;
    return limitScale (std::min (fit, inside ? storedScale : 1.0));
}

// The screen outranks the lower bound: a request of 0.1 becomes 0.5, but a fit of 0.45 still wins.
double zoomScale (double requested, double fit) { return limitScale (std::min (fit, juce::jlimit (0.5, maxScale, requested))); }

juce::Rectangle<int> sizeFor (double scale, int designWidth, int designHeight)
{
    return { juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale) };
}

SizeLimits sizeLimits (int designWidth, int designHeight)
{
    const auto smallest = sizeFor (minScale, designWidth, designHeight);
    const auto largest = sizeFor (maxScale, designWidth, designHeight);
    return { smallest.getWidth(), smallest.getHeight(), largest.getWidth(), largest.getHeight() };
}

std::optional<double> scaleToStore (int editorWidth, int designWidth)
{
    if (editorWidth <= 50 || designWidth <= 0) return std::nullopt;
    return limitScale ((double) editorWidth / designWidth);
}

double desktopScale (const juce::String& gdkScale, const juce::String& gdkDpiScale, double xftDpi)
{
    const auto whole = gdkScale.trim().containsOnly ("0123456789") ? gdkScale.trim().getIntValue() : 0;
    auto scale = whole >= 1 ? (double) whole : 1.0;
    // With GDK_SCALE 2, Xft.dpi 192 and GDK_DPI_SCALE 0.5 this runs 2, 4, then 2.
    if (std::isfinite (xftDpi) && xftDpi > 0) scale *= xftDpi / 96.0;
    const auto fontScale = gdkDpiScale.trim().getDoubleValue();
    if (std::isfinite (fontScale) && fontScale > 0) scale *= fontScale;
    return std::isfinite (scale) ? juce::jlimit (1.0, 4.0, scale) : 1.0;
}

double scaleBeyond (double desktop, double alreadyDrawnAt)
{
    if (! (std::isfinite (alreadyDrawnAt) && alreadyDrawnAt > 0)) alreadyDrawnAt = 1.0;
    const auto extra = std::isfinite (desktop) ? desktop / alreadyDrawnAt : 1.0;
    return extra > 1.01 ? extra : 1.0;
}

double contentScale (double hostScale, double desktopBeyond)
{
    if (std::isfinite (hostScale) && hostScale > 0 && std::abs (hostScale - 1.0) > 0.01) return hostScale;
    return std::isfinite (desktopBeyond) && desktopBeyond > 1.0 ? desktopBeyond : 1.0;
}

juce::Rectangle<int> keepInside (juce::Rectangle<int> window, juce::Rectangle<int> area)
{
    // The near edge is applied last: a 1200 wide window in an area from 0 to 1000 gets -200, then
    // 0.
    const auto x = std::max (area.getX(), std::min (window.getX(), area.getRight() - window.getWidth()));
    const auto y = std::max (area.getY(), std::min (window.getY(), area.getBottom() - window.getHeight()));
    return window.withPosition (x, y);
}

WebFit fitWebView (NativeWidths widths, double webScale, double clip)
{
    WebFit fit { webScale, clip, false };
    if (widths.host < 50 || widths.webOuter < 50 || widths.webInner < 50) return fit;

    const auto ratio = (double) widths.host / widths.webOuter;
    // A host 1500 wide around a web view 1000 wide turns scale 1 into 1.5. The clip waits for a
    // later call, once the widths agree; a correction outside 0.4 to 4 is dropped and the clip
    // measured at once.
    const auto corrected = webScale * ratio;
    if (std::abs (ratio - 1.0) > 0.015 && corrected > 0.4 && corrected < 4.0)
    {
        fit.webScale = corrected;
        fit.resize = true;
        return fit;
    }

    fit.clip = juce::jlimit (0.2, 1.0, (double) std::min (widths.webOuter, widths.host) / widths.webInner);
    return fit;
}

}   // namespace vt::windowScale
