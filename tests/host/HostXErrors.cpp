// Real hosts set an X error handler through their toolkit (GTK, Qt) before they open a
// plug-in window; without one, Xlib ends the process at the first error. JUCE sets its own only
// in applications, and on a bare X server with no window manager its first window makes one
// (a property named by an atom nobody created yet). The X library is opened, not linked: the
// no-display test holds this program to never loading it unasked.
#include <X11/Xlib.h>
#include <cstdio>
#include <dlfcn.h>
#include <utility>

namespace vt::hosttest
{

static int reportXError (Display*, XErrorEvent* error)
{
    static bool told = false;   // JUCE repeats the same request while it polls the window
    if (! std::exchange (told, true))
        std::fprintf (stderr, "X error %d (request %d) and any later ones ignored, as a host's toolkit would\n", (int) error->error_code,
                      (int) error->request_code);
    return 0;
}

// Kept loaded: the handler must outlive every window.
void handleXErrorsAsAHostDoes()
{
    if (auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
        if (auto setHandler = reinterpret_cast<decltype (&XSetErrorHandler)> (dlsym (library, "XSetErrorHandler")))
            setHandler (reportXError);
}

}   // namespace vt::hosttest
