#pragma once

#include "WindowScale.h"

#include <memory>
#include <optional>

namespace vt
{

// The few questions the editor asks the operating system's window layer about the web view.
// Windows answers them with user32; elsewhere there are no such windows to find.
class NativeWindows
{
public:
    virtual ~NativeWindows() = default;

    // The calling thread's DPI awareness: -1 invalid, 0 unaware, 1 system, 2 per monitor.
    virtual int dpiAwareness() const = 0;

    // Message thread: widths of the host's native window and of the web view's two windows
    // inside it, or nothing when they cannot be found.
    virtual std::optional<windowScale::NativeWidths> measure (void* hostWindow) const = 0;
};

std::unique_ptr<NativeWindows> makeNativeWindows();

}   // namespace vt
