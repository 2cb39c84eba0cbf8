// Opens the CLAP plug-in's editor inside a window of our own, as an X11 host
// does, drives it through the host timer and descriptor callbacks, and checks
// that the editor's window is a mapped child of ours, of the size it asked
// for, and painted. Needs a display (the CTest wrapper starts Xvfb).
// Usage: vorlin-clap-gui-check path/to/plugin.clap [seconds to stay open]

#include "ClapTestHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

using namespace claptest;

namespace
{
int failures = 0;
int xErrors = 0;

// Hosts install a lenient X error handler; Xlib's default one would end the
// process on the first error the plug-in's connection reports.
int countXError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

void check (bool ok, const char* what)
{
    std::printf ("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (! ok)
        ++failures;
}

// The host's main loop for a while: timers at their period, descriptors when
// readable, our own window's events drained.
void runMainLoop (Display* display, const Plugin* plugin, TestHost& host, double seconds)
{
    const auto* timer = static_cast<const PluginTimerSupport*> (plugin->getExtension (plugin, ExtensionId::timerSupport));
    const auto* fd = static_cast<const PluginPosixFdSupport*> (plugin->getExtension (plugin, ExtensionId::posixFdSupport));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        std::vector<pollfd> fds;
        for (const int f : host.fdList)
            fds.push_back ({ f, POLLIN, 0 });
        poll (fds.data(), fds.size(), 16);
        for (const auto& p : fds)
            if ((p.revents & (POLLIN | POLLERR | POLLHUP)) != 0 && fd != nullptr)
                fd->onFd (plugin, p.fd, FdFlag::read);
        for (const auto id : host.timers)
            if (timer != nullptr)
                timer->onTimer (plugin, id);
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }
    }
}

// Distinct colours in the window's image: a painted editor has many.
int countColours (Display* display, ::Window window, unsigned width, unsigned height)
{
    XImage* image = XGetImage (display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    std::set<unsigned long> colours;
    for (unsigned y = 0; y < height; y += 3)
        for (unsigned x = 0; x < width; x += 3)
            colours.insert (XGetPixel (image, (int) x, (int) y));
    XDestroyImage (image);
    return (int) colours.size();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s plugin.clap [seconds]\n", argv[0]);
        return 2;
    }
    const double holdSeconds = argc > 2 ? std::atof (argv[2]) : 0.0;

    XSetErrorHandler (countXError);
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::printf ("FAIL: no X display\n");
        return 1;
    }

    ClapLibrary library (argv[1]);
    if (library.factory == nullptr)
    {
        std::printf ("FAIL: %s\n", library.error.c_str());
        return 1;
    }

    TestHost host (true);
    const auto* plugin = library.factory->createPlugin (library.factory, &host.host, "com.halvoricaudio.vorlin-v2");
    check (plugin != nullptr && plugin->init (plugin), "plug-in created");
    if (plugin == nullptr)
        return 1;
    const auto* gui = static_cast<const PluginGui*> (plugin->getExtension (plugin, ExtensionId::gui));
    check (gui != nullptr, "gui extension");
    if (gui == nullptr)
        return 1;

    const char* api = nullptr;
    bool floating = true;
    check (gui->getPreferredApi (plugin, &api, &floating) && std::string (api) == "x11" && ! floating, "prefers embedded x11");
    check (gui->create (plugin, "x11", false), "editor created");

    std::uint32_t width = 0, height = 0;
    check (gui->getSize (plugin, &width, &height) && width > 50 && height > 50, "editor has a size");
    std::printf ("editor size %ux%u\n", width, height);

    const int screen = DefaultScreen (display);
    const ::Window parent = XCreateSimpleWindow (display, RootWindow (display, screen), 20, 20, width, height, 0,
                                               BlackPixel (display, screen), WhitePixel (display, screen));
    XStoreName (display, parent, "Vorlin V2 - test host");
    XMapWindow (display, parent);
    XSync (display, False);

    clapabi::Window window {};
    window.api = windowApiX11;
    window.x11 = parent;
    check (gui->setParent (plugin, &window), "set_parent");
    check (gui->show (plugin), "show");
    runMainLoop (display, plugin, host, 1.5);

    ::Window root = 0, ancestor = 0, *children = nullptr;
    unsigned numChildren = 0;
    XQueryTree (display, parent, &root, &ancestor, &children, &numChildren);
    bool childMapped = false;
    for (unsigned i = 0; i < numChildren; ++i)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, children[i], &attributes);
        if (attributes.map_state == IsViewable && (std::uint32_t) attributes.width == width && (std::uint32_t) attributes.height == height)
            childMapped = true;
    }
    if (children != nullptr)
        XFree (children);
    check (childMapped, "the editor is a mapped child window of the host's, at its size");

    const int colours = countColours (display, parent, width, height);
    std::printf ("distinct colours in the host window: %d\n", colours);
    check (colours > 4, "the editor painted");

    // Resizing: the editor keeps its aspect, in the hints and in every size
    // it agrees to.
    GuiResizeHints hints {};
    check (gui->canResize (plugin) && gui->getResizeHints (plugin, &hints), "resize hints");
    std::printf ("resize hints: aspect %u:%u, preserved %d\n", hints.aspectRatioWidth, hints.aspectRatioHeight, (int) hints.preserveAspectRatio);
    const auto keepsAspect = [width, height] (std::uint32_t w, std::uint32_t h)
    {
        // Within the rounding of one pixel on the shorter side.
        return std::abs ((double) w * height - (double) h * width) <= (double) width;
    };
    check (hints.preserveAspectRatio && hints.canResizeHorizontally && hints.canResizeVertically
               && keepsAspect (hints.aspectRatioWidth, hints.aspectRatioHeight),
           "the hints ask the host to keep the editor's aspect");

    const struct { std::uint32_t w, h; } requests[] = { { 1000, 1000 }, { 3000, 700 }, { 200, 100 }, { 20000, 20000 }, { 1544, 944 } };
    bool allKeepAspect = true, allFit = true;
    std::uint32_t smallestW = 0, smallestH = 0;
    for (const auto& r : requests)
    {
        std::uint32_t w = r.w, h = r.h;
        allKeepAspect = gui->adjustSize (plugin, &w, &h) && keepsAspect (w, h) && allKeepAspect;
        std::printf ("adjust_size %ux%u -> %ux%u\n", r.w, r.h, w, h);
        if (r.w == 200)
        {
            smallestW = w;
            smallestH = h;
        }
        else if (r.w != 20000)
            allFit = allFit && w <= r.w && h <= r.h;
    }
    check (allKeepAspect, "adjust_size keeps the aspect");
    check (allFit, "adjust_size fits inside the size asked for when it can");
    check (smallestW >= 800 && smallestW <= 801 && smallestH >= 488 && smallestH <= 490, "the smallest size is 800 wide");

    std::uint32_t newW = 1000, newH = 1000;
    gui->adjustSize (plugin, &newW, &newH);
    XResizeWindow (display, parent, newW, newH);
    check (gui->setSize (plugin, newW, newH), "set_size to an adjusted size");
    runMainLoop (display, plugin, host, 0.5);
    std::uint32_t reportedW = 0, reportedH = 0;
    gui->getSize (plugin, &reportedW, &reportedH);
    bool childResized = false;
    XQueryTree (display, parent, &root, &ancestor, &children, &numChildren);
    for (unsigned i = 0; i < numChildren; ++i)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, children[i], &attributes);
        childResized = childResized || ((std::uint32_t) attributes.width == newW && (std::uint32_t) attributes.height == newH);
    }
    if (children != nullptr)
        XFree (children);
    std::printf ("after set_size: editor %ux%u\n", reportedW, reportedH);
    check (reportedW == newW && reportedH == newH && childResized, "the editor's window takes the new size");
    check (countColours (display, parent, newW, newH) > 4, "the resized editor painted");

    if (holdSeconds > 0.0)
        runMainLoop (display, plugin, host, holdSeconds);

    check (gui->hide (plugin), "hide");
    gui->destroy (plugin);
    runMainLoop (display, plugin, host, 0.2);
    plugin->destroy (plugin);
    check (host.timers.empty() && host.fdList.empty(), "timer and descriptors released");

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    std::printf ("X errors reported to the host's handler: %d\n", xErrors);
    std::printf ("%s\n", failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
}
