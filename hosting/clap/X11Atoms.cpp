#include "X11Atoms.h"

#include <dlfcn.h>

#include <array>

namespace vorlinclap
{
namespace
{
    // Every atom JUCE's X11 code asks for with "only if it exists".
    constexpr std::array<const char*, 19> atomNames {
        "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "WM_CHANGE_STATE", "WM_TAKE_FOCUS",
        "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING",
        "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS",
        "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"
    };

    // Xlib through dlopen, as JUCE loads it: the plug-in still loads (for
    // scanning, rendering) where no X library is installed.
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using InternAtoms = int (*) (void*, char**, int, int, unsigned long*);
}

void ensureWindowManagerAtoms()
{
    void* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xlib == nullptr)
        return;

    const auto open = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseDisplay> (dlsym (xlib, "XCloseDisplay"));
    const auto intern = reinterpret_cast<InternAtoms> (dlsym (xlib, "XInternAtoms"));
    if (open != nullptr && close != nullptr && intern != nullptr)
    {
        if (void* display = open (nullptr))
        {
            std::array<char*, atomNames.size()> names {};
            for (size_t i = 0; i < atomNames.size(); ++i)
                names[i] = const_cast<char*> (atomNames[i]);
            std::array<unsigned long, atomNames.size()> atoms {};
            // only_if_exists = False: create the missing ones. The host's own
            // connection (it made the parent window) keeps the server from
            // resetting, and so the atoms alive, after ours closes.
            intern (display, names.data(), (int) names.size(), 0, atoms.data());
            close (display);
        }
    }
    dlclose (xlib);
}
} // namespace vorlinclap
