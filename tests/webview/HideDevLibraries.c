// Preloaded into a program under test: dlopen fails for the bare ".so" names that only the
// -dev packages install, as on a machine with just the runtime libraries.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

static const char* const devOnly[] = {
    "libwebkit2gtk-4.1.so",
    "libjavascriptcoregtk-4.1.so",
    "libsoup-3.0.so",
    "libwebkit2gtk-4.0.so",
    "libjavascriptcoregtk-4.0.so",
    "libsoup-2.4.so",
    "libgtk-3.so",
    "libglib-2.0.so",
};

void* dlopen (const char* file, int mode)
{
    static void* (*realDlopen) (const char*, int);
    if (realDlopen == 0) realDlopen = (void* (*) (const char*, int) ) dlsym (RTLD_NEXT, "dlopen");

    if (file != 0)
    {
        const char* base = strrchr (file, '/');
        base = base != 0 ? base + 1 : file;
        for (unsigned i = 0; i < sizeof (devOnly) / sizeof (devOnly[0]); ++i)
            if (strcmp (base, devOnly[i]) == 0) return 0;
    }
    return realDlopen (file, mode);
}
