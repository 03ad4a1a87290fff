#include "WindowScale.h"

#include <cmath>

namespace vt::windowScale
{

double fitScale (juce::Rectangle<int> userArea, int designWidth, int designHeight)
{
    const auto s = std::min (0.86 * userArea.getHeight() / designHeight, 0.88 * userArea.getWidth() / designWidth);
    if (! std::isfinite (s))
        return 1.0;
    return std::max (s, 0.4);
}

double initialScale (double storedScale, double fit)
{
    const bool plausible = storedScale > 0.39 && storedScale < 2.01;
    return std::min (fit, plausible ? storedScale : 1.0);
}

juce::Rectangle<int> sizeFor (double scale, int designWidth, int designHeight)
{
    return { juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale) };
}

SizeLimits sizeLimits (int designWidth, int designHeight)
{
    return { 2 * designWidth / 5, 2 * designHeight / 5, 2 * designWidth, 2 * designHeight };
}

std::optional<double> scaleToStore (int editorWidth, int designWidth)
{
    if (editorWidth <= 50 || designWidth <= 0)
        return std::nullopt;
    return (double) editorWidth / designWidth;
}

WebFit fitWebView (NativeWidths widths, double webScale, double clip)
{
    WebFit fit { webScale, clip, false };
    if (widths.host < 50 || widths.webOuter < 50 || widths.webInner < 50)
        return fit;

    const auto ratio = (double) widths.host / widths.webOuter;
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

} // namespace vt::windowScale
