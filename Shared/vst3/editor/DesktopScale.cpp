/*
 * Works out the scale asked for by the GDK variables and Xft.dpi, then sets it against the scale
 * JUCE draws at on the primary display.
 */
#include "DesktopScale.h"

#include "editor/WindowScale.h"
#include "editor/XftDpi.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vt
{

double desktopScaleBeyondJuce()
{
#if JUCE_LINUX || JUCE_BSD
    auto& desktop = juce::Desktop::getInstance();
    const auto* main = desktop.getDisplays().getPrimaryDisplay();
    // With no display found, only the global factor counts.
    const auto drawnAt = (main != nullptr ? main->scale : 1.0) * (double) desktop.getGlobalScaleFactor();
    const auto wanted = windowScale::desktopScale (juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {}),
                                                   juce::SystemStats::getEnvironmentVariable ("GDK_DPI_SCALE", {}), readXftDpi());
    return windowScale::scaleBeyond (wanted, drawnAt);
#else
    return 1.0;
#endif
}

}   // namespace vt
