#include "editor/WindowScale.h"

#include <gtest/gtest.h>

using namespace vt::windowScale;

namespace
{

constexpr int W = 900, H = 560;

TEST (WindowScale, FitsTheUserAreaOfTheScreen)
{
    EXPECT_NEAR (fitScale ({ 0, 0, 1366, 728 }, W, H), 1.118, 0.001);
    EXPECT_NEAR (fitScale ({ 0, 0, 3840, 2100 }, W, H), 0.86 * 2100 / 560, 1.0e-9);   // height limits
    EXPECT_DOUBLE_EQ (fitScale ({ 0, 0, 300, 200 }, W, H), 0.4) << "never below 0.4";
    EXPECT_DOUBLE_EQ (fitScale ({}, W, H), 0.4);
    EXPECT_DOUBLE_EQ (fitScale ({ 0, 0, 1366, 728 }, 0, 0), 1.0) << "nothing usable: 1";
}

TEST (WindowScale, OpensAtTheRememberedScaleWhenPlausible)
{
    struct Case
    {
        double stored;
        double fit;
        int width;
        int height;
    };
    const Case cases[] = {
        { 1.5, 2.0, 1350, 840 }, { 1.5, 1.118, 1006, 626 },   // the screen is smaller
        { 0.39, 2.0, 900, 560 },                              // the edges themselves are not plausible
        { 2.01, 2.0, 900, 560 }, { 0.0, 2.0, 900, 560 },      // never stored
        { 0.0, 0.5, 450, 280 },  { 0.4, 2.0, 360, 224 },
    };
    for (auto& c : cases)
    {
        const auto size = sizeFor (initialScale (c.stored, c.fit), W, H);
        EXPECT_EQ (size.getWidth(), c.width) << c.stored << " on " << c.fit;
        EXPECT_EQ (size.getHeight(), c.height) << c.stored << " on " << c.fit;
    }
}

TEST (WindowScale, ResizeLimitsAndTheRememberedScale)
{
    const auto limits = sizeLimits (W, H);
    EXPECT_EQ (limits.minWidth, 360);
    EXPECT_EQ (limits.minHeight, 224);
    EXPECT_EQ (limits.maxWidth, 1800);
    EXPECT_EQ (limits.maxHeight, 1120);

    EXPECT_DOUBLE_EQ (scaleToStore (1350, W).value_or (0.0), 1.5);
    EXPECT_FALSE (scaleToStore (40, W).has_value());
    EXPECT_FALSE (scaleToStore (50, W).has_value());
    EXPECT_TRUE (scaleToStore (51, W).has_value());
}

TEST (WindowScale, ZoomResizeAndTheStoredScaleKeepToTheResizeLimits)
{
    const auto limits = sizeLimits (W, H);
    EXPECT_EQ (sizeFor (minScale, W, H), juce::Rectangle<int> (limits.minWidth, limits.minHeight));
    EXPECT_EQ (sizeFor (maxScale, W, H), juce::Rectangle<int> (limits.maxWidth, limits.maxHeight));

    // A zoom of 3 on a screen that would hold 2.5: the window stops at the limit, and the
    // scale it stores is the one the next editor opens at.
    const auto zoomed = sizeFor (zoomScale (3.0, 2.5), W, H);
    EXPECT_LE (zoomed.getWidth(), 1800);
    EXPECT_LE (zoomed.getHeight(), 1120);
    const auto stored = scaleToStore (zoomed.getWidth(), W);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (sizeFor (initialScale (*stored, 2.5), W, H), zoomed);

    struct Case
    {
        double requested, fit, expected;
    };
    const Case cases[]
        = { { 1.25, 2.0, 1.25 }, { 10.0, 5.0, 2.0 }, { 2.0, 3.0, 2.0 }, { 0.1, 2.0, 0.5 }, { 0.1, 0.4, 0.4 }, { 1.5, 1.118, 1.118 } };
    for (auto& c : cases) EXPECT_DOUBLE_EQ (zoomScale (c.requested, c.fit), c.expected) << c.requested << " on " << c.fit;

    // A size forced past the limits (a host that ignores them) is remembered at the limit.
    EXPECT_DOUBLE_EQ (scaleToStore (2700, W).value_or (0.0), maxScale);
    EXPECT_DOUBLE_EQ (scaleToStore (200, W).value_or (0.0), minScale);
    EXPECT_DOUBLE_EQ (initialScale (maxScale, 2.5), maxScale);
    EXPECT_DOUBLE_EQ (initialScale (minScale, 2.5), minScale);
}

TEST (WindowScale, FollowsTheDesktopScaleAsGtkDoes)
{
    struct Case
    {
        const char* gdkScale;
        const char* dpiScale;
        double xftDpi;
        double scale;
    };
    const Case cases[] = {
        { "", "", 0, 1.0 },    { "2", "", 0, 2.0 },      { "", "", 192, 2.0 },
        { "", "", 144, 1.5 },  { "2", "0.5", 192, 2.0 },   // the usual pair for a 192 dpi screen
        { "2", "", 192, 4.0 }, { "3", "", 192, 4.0 },      // held to 4
        { "", "", 72, 1.0 },                               // small fonts, not small windows
        { "1.5", "", 0, 1.0 },                             // GTK takes whole numbers only
        { "abc", "", 0, 1.0 }, { "-2", "", 0, 1.0 },     { "", "x", 120, 1.25 },
    };
    for (auto& c : cases)
        EXPECT_DOUBLE_EQ (desktopScale (c.gdkScale, c.dpiScale, c.xftDpi), c.scale)
            << "GDK_SCALE=" << c.gdkScale << " GDK_DPI_SCALE=" << c.dpiScale << " Xft.dpi " << c.xftDpi;
}

TEST (WindowScale, APluginEditorTakesTheHostsScaleElseTheDesktopsRest)
{
    struct Case
    {
        double desktop, drawnAt, host, content;
    };
    const Case cases[] = {
        { 1.0, 1.0, 1.0, 1.0 },
        { 2.0, 1.0, 1.0, 2.0 },   // Xft.dpi 192, no XSETTINGS scale, no host scale
        { 2.0, 2.0, 1.0, 1.0 },   // JUCE already draws at the desktop's scale
        { 2.0, 2.0, 2.0, 2.0 },   // the host's scale, never doubled
        { 2.0, 1.0, 1.5, 1.5 },   // the host's scale wins over the desktop's
        { 1.0, 1.0, 0.75, 0.75 },
        { 4.0, 2.0, 1.0, 2.0 },     // the part JUCE leaves out
        { 1.0, 2.0, 1.0, 1.0 },     // never smaller than JUCE draws
        { 1.005, 1.0, 1.0, 1.0 },   // rounding, not a scale
        { 2.0, 0.0, 1.0, 2.0 },     // no usable display scale counts as 1
        { 2.0, std::nan (""), std::nan (""), 2.0 },
        { std::nan (""), 1.0, 0.0, 1.0 },
        { 2.0, 1.0, -2.0, 2.0 },
    };
    for (auto& c : cases)
        EXPECT_DOUBLE_EQ (contentScale (c.host, scaleBeyond (c.desktop, c.drawnAt)), c.content)
            << "desktop " << c.desktop << " drawn at " << c.drawnAt << " host " << c.host;
}

TEST (WindowScale, AGrownWindowMovesBackInsideTheWorkArea)
{
    using R = juce::Rectangle<int>;
    const R area { 0, 0, 1280, 800 };
    struct Case
    {
        R window, kept;
    };
    const Case cases[] = {
        { { 186, 103, 908, 624 }, { 186, 103, 908, 624 } },    // inside: stays
        { { 186, 103, 1113, 752 }, { 167, 48, 1113, 752 } },   // grown from its top-left: moved up and left
        { { -50, -20, 908, 624 }, { 0, 0, 908, 624 } },        // off the top-left
        { { 400, 300, 1400, 900 }, { 0, 0, 1400, 900 } },      // larger than the area: its corner
    };
    for (auto& c : cases) EXPECT_EQ (keepInside (c.window, area), c.kept) << c.window.toString();

    const R panelBelowTopBar { 0, 27, 1920, 1053 };
    EXPECT_EQ (keepInside ({ 506, 228, 1358, 882 }, panelBelowTopBar), R (506, 198, 1358, 882))
        << "a 150 % window on a 1920 x 1080 screen with a top bar";
}

TEST (WindowScale, WebViewFollowsAHostThatScalesDifferently)
{
    // 10 % wider native window: the web view grows by 10 %.
    auto fit = fitWebView ({ 880, 800, 800 }, 1.0, 1.0);
    EXPECT_TRUE (fit.resize);
    EXPECT_NEAR (fit.webScale, 1.1, 1.0e-12);
    EXPECT_DOUBLE_EQ (fit.clip, 1.0);

    // Within 1.5 %: the visible fraction is measured instead.
    struct Case
    {
        int host, outer, inner;
        double clip;
    };
    const Case cases[] = { { 808, 800, 1000, 0.8 }, { 800, 800, 1000, 0.8 }, { 800, 800, 700, 1.0 }, { 800, 800, 5000, 0.2 } };
    for (auto& c : cases)
    {
        fit = fitWebView ({ c.host, c.outer, c.inner }, 1.0, 1.0);
        EXPECT_FALSE (fit.resize);
        EXPECT_DOUBLE_EQ (fit.webScale, 1.0);
        EXPECT_NEAR (fit.clip, c.clip, 1.0e-12) << c.host << "/" << c.outer << "/" << c.inner;
    }

    // Windows narrower than 50 pixels, or a factor beyond 0.4 ... 4, change no scale.
    fit = fitWebView ({ 49, 800, 800 }, 1.0, 0.7);
    EXPECT_FALSE (fit.resize);
    EXPECT_DOUBLE_EQ (fit.clip, 0.7);
    fit = fitWebView ({ 4000, 800, 800 }, 1.0, 1.0);
    EXPECT_FALSE (fit.resize);
    EXPECT_DOUBLE_EQ (fit.webScale, 1.0);
}

}   // namespace
