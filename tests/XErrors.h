#pragma once

// Xlib's default error handler ends the process. A plug-in host installs
// its own; so does JUCE, but only in a standalone application. A test that
// opens windows on a virtual display without a window manager meets such
// errors (JUCE sets window-type properties whose atoms only a window
// manager creates): ignore them, as a host would. libX11 is loaded by
// name, as JUCE does, so the tests need not link it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <dlfcn.h>

inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    static const bool installed = []
    {
        void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (x11 == nullptr)
            return false;
        auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler"));
        if (set == nullptr)
            return false;
        set ([] (void*, void*) { return 0; });
        return true;
    }();
    (void) installed;
}

// Windows (dialogs, menus) are laid out against a screen: tests that open
// them skip without one; CTest runs them again on a virtual display.
inline bool hasScreen()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
