// Opens the CLAP plug-in's editor inside a window of our own, as an X11 host
// does, drives it through the host timer and descriptor callbacks, and checks
// that the editor's window is a mapped child of ours, of the size it asked
// for, and painted; that the host's timer and descriptors are held only while
// the editor is open; that the editor opens and closes again and again, and
// closes cleanly with its preset menu, its Save As dialog or its update check
// open (the check asks a local server of ours that never answers). Needs a
// display (the CTest wrapper starts a bare Xvfb: no window manager, none of
// its atoms). Every X error counts as a failure: a host with Xlib's default
// handler would exit on it.
// Usage: vorlin-clap-gui-check path/to/plugin.clap [seconds to stay open]

#include "ClapTestHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace claptest;

namespace
{
int failures = 0;
int xErrors = 0;
Display* hostDisplay = nullptr;

// Where Xlib's default handler would end the process, this one counts, so
// that the check can say which connection and request it was.
int countXError (Display* display, XErrorEvent* event)
{
    ++xErrors;
    char text[128] {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::printf ("X error on the %s connection: %s (request %d)\n", display == hostDisplay ? "host's" : "plug-in's", text,
                 (int) event->request_code);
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

// A version-file server on 127.0.0.1 that accepts connections, reads the
// requests and never answers; it notices when a client hangs up.
class SilentServer
{
public:
    SilentServer()
    {
        listener = socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        if (listener < 0 || bind (listener, reinterpret_cast<sockaddr*> (&address), length) != 0 || listen (listener, 16) != 0
            || getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            return;
        port = ntohs (address.sin_port);
        worker = std::thread ([this] { run(); });
    }

    ~SilentServer()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        for (const int c : clients)
            close (c);
        if (listener >= 0)
            close (listener);
    }

    int port = 0;
    std::atomic<int> accepted { 0 }, hungUp { 0 };

private:
    void run()
    {
        while (! stop)
        {
            std::vector<pollfd> fds { { listener, POLLIN, 0 } };
            for (const int c : clients)
                fds.push_back ({ c, POLLIN, 0 });
            if (poll (fds.data(), fds.size(), 20) <= 0)
                continue;
            if ((fds[0].revents & POLLIN) != 0)
            {
                const int c = accept (listener, nullptr, nullptr);
                if (c >= 0)
                {
                    clients.push_back (c);
                    ++accepted;
                }
            }
            for (size_t i = 1; i < fds.size(); ++i)
            {
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                char buffer[512];
                if (recv (fds[i].fd, buffer, sizeof (buffer), 0) <= 0)
                {
                    close (fds[i].fd);
                    clients.erase (std::find (clients.begin(), clients.end(), fds[i].fd));
                    ++hungUp;
                }
            }
        }
    }

    int listener = -1;
    std::vector<int> clients;
    std::atomic<bool> stop { false };
    std::thread worker;
};

// A real click through the server, as a user's: JUCE sees ordinary events.
void click (Display* display, ::Window window, int x, int y)
{
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}

// Viewable windows on the root other than the host's: an open menu adds one.
int foreignTopLevels (Display* display, ::Window hostWindow)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);
    int viewable = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (children[i] != hostWindow && XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable)
            ++viewable;
    }
    if (children != nullptr)
        XFree (children);
    return viewable;
}

// A checksum of the window's pixels in a rectangle.
unsigned long imageSum (Display* display, ::Window window, int x, int y, unsigned width, unsigned height)
{
    XImage* image = XGetImage (display, window, x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    unsigned long sum = 0;
    for (unsigned py = 0; py < height; py += 2)
        for (unsigned px = 0; px < width; px += 2)
            sum = sum * 31 + XGetPixel (image, (int) px, (int) py);
    XDestroyImage (image);
    return sum;
}

bool waitFor (Display* display, const Plugin* plugin, TestHost& host, double seconds, const std::function<bool()>& condition)
{
    for (double waited = 0.0; waited < seconds; waited += 0.05)
    {
        if (condition())
            return true;
        runMainLoop (display, plugin, host, 0.05);
    }
    return condition();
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
    hostDisplay = display;

    // Every editor below starts an update check; it goes to our silent
    // server on 127.0.0.1 and nowhere else.
    SilentServer versionServer;
    if (versionServer.port == 0)
    {
        std::printf ("FAIL: no local server\n");
        return 1;
    }
    const std::string versionAddress = "http://127.0.0.1:" + std::to_string (versionServer.port) + "/vorlin/latest_version.txt";
    unsetenv ("VORLIN_NO_UPDATE_CHECK");
    setenv ("VORLIN_UPDATE_CHECK_ADDRESS", versionAddress.c_str(), 1);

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
    check (host.timers.empty() && host.fdList.empty(), "no timer or descriptor before the editor opens");
    check (gui->create (plugin, "x11", false), "editor created");
    check (host.timers.size() == 1 && ! host.fdList.empty(), "the editor holds a timer and descriptors");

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

    check (waitFor (display, plugin, host, 5.0, [&] { return versionServer.accepted > 0; }), "the editor's update check asked the local server");
    check (gui->hide (plugin), "hide");
    gui->destroy (plugin);
    check (host.timers.empty() && host.fdList.empty(), "closing the editor gives back its timer and descriptors");
    check (waitFor (display, plugin, host, 5.0, [&] { return versionServer.hungUp == versionServer.accepted; }),
           "closing the editor ended its pending update check");

    // Open and close, again and again, each with a check pending.
    const auto openEditor = [&] (std::uint32_t w, std::uint32_t h)
    {
        bool ok = gui->create (plugin, "x11", false);
        ok = gui->setSize (plugin, w, h) && ok;
        ok = gui->setParent (plugin, &window) && ok;
        ok = gui->show (plugin) && ok;
        return ok;
    };
    const auto closeEditor = [&]
    {
        const bool hidden = gui->hide (plugin);
        gui->destroy (plugin);
        return hidden && host.timers.empty() && host.fdList.empty();
    };
    constexpr int cycles = 20;
    int cleanCycles = 0;
    for (int i = 0; i < cycles; ++i)
    {
        const bool opened = openEditor (newW, newH);
        runMainLoop (display, plugin, host, 0.1);
        if (closeEditor() && opened)
            ++cleanCycles;
    }
    std::printf ("open and close: %d of %d cycles clean\n", cleanCycles, cycles);
    check (cleanCycles == cycles, "the editor opens and closes 20 times, giving back its timer and descriptors each time");
    check (waitFor (display, plugin, host, 5.0, [&] { return versionServer.hungUp == versionServer.accepted; }),
           "no update check outlives its editor");

    // Header buttons in canvas pixels, scaled as the editor is.
    const double scale = (double) newW / 1544.0;
    const auto at = [scale] (int canvas) { return (int) std::lround (canvas * scale); };

    // Closed with the preset menu open: the menu's window goes too.
    const int topLevelsBefore = foreignTopLevels (display, parent);
    check (openEditor (newW, newH), "reopened for the preset menu");
    runMainLoop (display, plugin, host, 0.5);
    click (display, parent, at (39 + 90), at (8 + 12));
    check (waitFor (display, plugin, host, 3.0, [&] { return foreignTopLevels (display, parent) > topLevelsBefore; }),
           "the preset menu opened");
    check (closeEditor(), "closed with the preset menu open");
    XSync (display, False);
    runMainLoop (display, plugin, host, 0.2);
    check (foreignTopLevels (display, parent) == topLevelsBefore, "the preset menu closed with the editor");

    // Closed with the Save As dialog open (a child of the editor: it shows
    // as a change in the middle of the window).
    check (openEditor (newW, newH), "reopened for the Save As dialog");
    runMainLoop (display, plugin, host, 0.5);
    const auto middle = [&] { return imageSum (display, parent, (int) newW / 4, (int) newH / 4, newW / 2, newH / 2); };
    const auto before = middle();
    click (display, parent, at (318 + 40), at (8 + 12));
    check (waitFor (display, plugin, host, 3.0, [&] { return middle() != before; }), "the Save As dialog opened");
    check (closeEditor(), "closed with the Save As dialog open");

    check (waitFor (display, plugin, host, 5.0, [&] { return versionServer.hungUp == versionServer.accepted; }),
           "every update check ended with its editor");
    std::printf ("update checks asked: %d\n", versionServer.accepted.load());

    plugin->destroy (plugin);
    check (host.timers.empty() && host.fdList.empty(), "timer and descriptors released");

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    std::printf ("X errors: %d\n", xErrors);
    check (xErrors == 0, "no X errors (Xlib's default handler would have ended the host)");
    std::printf ("%s\n", failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
}
