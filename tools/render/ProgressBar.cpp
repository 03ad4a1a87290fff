/*
 * Redraws a single stderr line in place with a carriage return when the whole percentage changes,
 * then blanks it in finish(), which clears shown so that the destructor's later call does nothing.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <unistd.h>

namespace vt::render
{

ProgressBar::ProgressBar (double audioSeconds, bool quiet)
    : shown (! quiet && audioSeconds > shortestShown && isatty (fileno (stderr)) != 0)
{}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update (double fraction)
{
    if (! shown) return;
    const int percent = std::clamp ((int) (fraction * 100.0), 0, 100);
    if (percent == lastPercent) return;
    lastPercent = percent;

    constexpr int width = 40;
    // Integer division rounds down: 37 percent gives 37 * 40 / 100 = 14 marks.
    const int filled = percent * width / 100;
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = 0;
    std::fprintf (stderr, "\rrendering [%s] %3d%%", bar, percent);
    std::fflush (stderr);
}

void ProgressBar::finish()
{
    if (! shown) return;
    std::fprintf (stderr, "\r%*s\r", 60, "");   // leave the line clean for what follows
    std::fflush (stderr);
    shown = false;
}

}   // namespace vt::render
