#pragma once

namespace vt
{

// The part of the desktop's scale JUCE leaves out: on X11 JUCE reads only the XSETTINGS scale,
// while GTK programs also follow GDK_SCALE, GDK_DPI_SCALE and the font resolution Xft.dpi.
// 1 when JUCE already draws at the desktop's scale, and on systems whose windows follow it by
// themselves.
double desktopScaleBeyondJuce();

}   // namespace vt
