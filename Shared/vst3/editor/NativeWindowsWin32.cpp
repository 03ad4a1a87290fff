/*
 * Answers the editor's window questions through user32. measure() walks the windows below the
 * host's and picks out the web view's two by class name, then returns three widths, or nothing
 * unless both were found. dpiAwareness() looks its two functions up by name, so the plug-in still
 * loads on a Windows that lacks them.
 */
#ifdef _WIN32

 #include "NativeWindows.h"

 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <cstring>

 #pragma comment(lib, "user32.lib")

namespace vt
{
namespace
{

struct WebViewWindows
{
    HWND outer = nullptr;   // "Chrome_WidgetWin_0"
    HWND inner = nullptr;   // "Chrome_WidgetWin_1"
};

// Called once per window below the host's, at any depth. The first window of each class is kept
// and later ones are ignored.
BOOL CALLBACK findWebViewWindow (HWND window, LPARAM context)
{
    auto& found = *reinterpret_cast<WebViewWindows*> (context);
    char name[64] = {};
    if (GetClassNameA (window, name, (int) sizeof (name)) > 0)
    {
        if (found.outer == nullptr && std::strcmp (name, "Chrome_WidgetWin_0") == 0) found.outer = window;
        else if (found.inner == nullptr && std::strcmp (name, "Chrome_WidgetWin_1") == 0) found.inner = window;
    }
    // TRUE keeps the enumeration going; the two windows may turn up in either order.
    return TRUE;
}

int widthOf (HWND window)
{
    // The rectangle is in screen coordinates, so the width is the difference of its sides. A
    // failed call gives 0.
    RECT r {};
    return GetWindowRect (window, &r) ? (int) (r.right - r.left) : 0;
}

class Win32Windows final : public NativeWindows
{
public:
    // Looked up at run time: the calls exist from Windows 10 1607 on, and the SDK declares
    // them only for builds that target that version.
    int dpiAwareness() const override
    {
        using ThreadContextFn = void*(WINAPI*) ();
        using AwarenessFn = int (WINAPI*) (void*);
        auto* user32 = GetModuleHandleA ("user32.dll");
        if (user32 == nullptr) return -1;
        auto threadContext = reinterpret_cast<ThreadContextFn> (GetProcAddress (user32, "GetThreadDpiAwarenessContext"));
        auto awareness = reinterpret_cast<AwarenessFn> (GetProcAddress (user32, "GetAwarenessFromDpiAwarenessContext"));
        // A missing function gives the same -1 as an invalid context.
        if (threadContext == nullptr || awareness == nullptr) return -1;
        return awareness (threadContext());
    }

    std::optional<windowScale::NativeWidths> measure (void* hostWindow) const override
    {
        auto host = static_cast<HWND> (hostWindow);
        if (host == nullptr) return std::nullopt;

        WebViewWindows found;
        // The enumeration finishes before the call returns, so the callback may write to this
        // local through its pointer.
        EnumChildWindows (host, findWebViewWindow, reinterpret_cast<LPARAM> (&found));
        if (found.outer == nullptr || found.inner == nullptr) return std::nullopt;

        return windowScale::NativeWidths { widthOf (host), widthOf (found.outer), widthOf (found.inner) };
    }
};

}   // namespace

std::unique_ptr<NativeWindows> makeNativeWindows() { return std::make_unique<Win32Windows>(); }

}   // namespace vt

#endif
