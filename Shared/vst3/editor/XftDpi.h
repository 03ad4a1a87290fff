#pragma once

namespace vt
{

// The X resource Xft.dpi of the display the program runs on (the font resolution a desktop
// sets for high-density screens); 0 when it is not set or there is no display. Kept apart
// from JUCE's headers, whose names X11's own macros would clash with.
double readXftDpi();

}   // namespace vt
