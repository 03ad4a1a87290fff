#ifndef _WIN32

 #include "NativeWindows.h"

namespace vt
{
namespace
{

// WebKitGTK's view lives in a window of its own process, embedded through XEmbed; it has no
// separately scaled child windows to compare, so the page is taken to fit the window exactly.
class PlainWindows final : public NativeWindows
{
public:
    // JUCE scales each display itself here, which is what per-monitor awareness means on
    // Windows; one fixed answer keeps one folder per host program.
    int dpiAwareness() const override { return 2; }

    std::optional<windowScale::NativeWidths> measure (void*) const override { return std::nullopt; }
};

}   // namespace

std::unique_ptr<NativeWindows> makeNativeWindows() { return std::make_unique<PlainWindows>(); }

}   // namespace vt

#endif
