// The update check against HTTP servers on 127.0.0.1 that the tests start
// themselves: which answers offer an update, that error pages, oversized or
// slow bodies, redirects off TLS, a closed port and a silent server offer
// none, and that closing the checker at any moment is quick and leaves no
// call behind. Nothing here talks to any other address.

#include "update/UpdateChecker.h"
#include "update/VersionText.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// JUCE's own run loop step. The public loops are either modal (compiled out
// here) or run until the application quits; the tests are the message
// thread and hand posted results out with this.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
//==============================================================================
// Version texts on their own.

TEST (VersionText, AcceptsOnlyShortVersionTextsAndTrimsThem)
{
    const std::string longest = "1.2.3.4.5.6.7.8.9.10.11.12.13.14";   // 32 characters
    ASSERT_EQ (longest.size(), VersionText::maxLength);

    const struct { std::string body; std::optional<std::string> version; } cases[] = {
        { "1.2.0", "1.2.0" },
        { "1.1.2\n", "1.1.2" },
        { " \t1.2\r\n", "1.2" },
        { "7", "7" },
        { "2.0-beta", "2.0-beta" },
        { "2.0+build.5", "2.0+build.5" },
        { "2.0-rc-1", "2.0-rc-1" },
        { longest, longest },
        { longest + "5", std::nullopt },
        { "", std::nullopt },
        { " \n", std::nullopt },
        { "v1.2", std::nullopt },
        { "404 page not found", std::nullopt },
        { "1.2 beta", std::nullopt },
        { "1..2", std::nullopt },
        { ".1", std::nullopt },
        { "1.", std::nullopt },
        { "2.0-", std::nullopt },
        { "2.0-<b>", std::nullopt },
        { "2.0-beta gamma", std::nullopt },
        { "1.2\n1.3", std::nullopt },
        { "1.2\xc2\xa0", std::nullopt },          // no-break space is not trimmed
        { "\xef\xbc\x91.2", std::nullopt },       // full-width digit one
        { std::string ("1.2\0", 4), std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VersionText::validate (c.body), c.version) << '"' << c.body << '"';
}

TEST (VersionText, ComparesComponentByComponent)
{
    const struct { const char* candidate; const char* running; bool newer; } cases[] = {
        { "1.1.2", "1.1.1", true },
        { "1.1.1", "1.1.1", false },
        { "1.1", "1.1.1", false },        // 1.1.0
        { "1.0.9", "1.1.1", false },
        { "0.9", "1.1.1", false },
        { "1.2", "1.1.1", true },
        { "1.1.1.1", "1.1.1", true },     // a missing component is 0
        { "1.1.1.0", "1.1.1", false },
        { "2.0-beta", "1.1.1", true },
        { "1.10", "1.9", true },          // numbers, not text
        { "01.2", "1.2", false },
        { "1.1.1-rc.2", "1.1.1", false }, // a tag's digits are no component
        { "1.1.1+5", "1.1.1", false },
        { "v1.2", "1.1.1", false },
        // Saturating components: a wrap would make these older.
        { "4294967296", "4294967295", true },
        { "18446744073709551616", "18446744073709551615", false },
        { "99999999999999999999999", "1", true },
        { "1.99999999999999999999999", "2", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VersionText::isNewer (c.candidate, c.running), c.newer) << c.candidate << " against " << c.running;
}

//==============================================================================
// A small HTTP server: 127.0.0.1, a port the system picks, one connection at
// a time, each served by the test's function.

class LocalServer
{
public:
    class Connection
    {
    public:
        // The request head, up to the blank line; recorded by the server.
        std::string readHead()
        {
            std::string head;
            char buffer[1024];
            while (head.find ("\r\n\r\n") == std::string::npos && head.size() < 16384)
            {
                if (wait (POLLIN, 10000) != Ready)
                    break;
                const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
                if (n <= 0)
                    break;
                head.append (buffer, (size_t) n);
            }
            server.record (head);
            return head;
        }

        // Whatever arrives first (a TLS greeting, say); recorded too.
        std::string readSome()
        {
            char buffer[1024];
            std::string data;
            if (wait (POLLIN, 10000) == Ready)
                if (const auto n = ::recv (fd, buffer, sizeof (buffer), 0); n > 0)
                    data.assign (buffer, (size_t) n);
            server.record (data);
            return data;
        }

        // False once the client has gone or the server stops.
        bool send (std::string data)
        {
            size_t sent = 0;
            while (sent < data.size())
            {
                if (wait (POLLOUT, 10000) != Ready)
                    return false;
                const auto n = ::send (fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                sent += (size_t) n;
            }
            return true;
        }

        // False when the server stops meanwhile.
        bool pause (int ms)
        {
            pollfd p { server.stopRead, POLLIN, 0 };
            return ::poll (&p, 1, ms) == 0;
        }

        void waitUntilClientCloses()
        {
            char buffer[256];
            while (wait (POLLIN, -1) == Ready && ::recv (fd, buffer, sizeof (buffer), 0) > 0)
            {
            }
        }

        int port() const { return server.port(); }

    private:
        friend class LocalServer;
        Connection (LocalServer& s, int f) : server (s), fd (f) {}

        enum Wait { Ready, TimedOut, Stopping };

        Wait wait (short events, int ms)
        {
            pollfd p[2] = { { fd, events, 0 }, { server.stopRead, POLLIN, 0 } };
            int n;
            while ((n = ::poll (p, 2, ms)) < 0 && errno == EINTR)
            {
            }
            if (p[1].revents != 0)
                return Stopping;
            return n > 0 ? Ready : TimedOut;
        }

        LocalServer& server;
        const int fd;
    };

    using Serve = std::function<void (Connection&)>;

    explicit LocalServer (Serve s) : serve (std::move (s))
    {
        int pipeEnds[2];
        EXPECT_EQ (::pipe2 (pipeEnds, O_CLOEXEC), 0);
        stopRead = pipeEnds[0];
        stopWrite = pipeEnds[1];

        listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = 0;
        EXPECT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        EXPECT_EQ (::listen (listener, 16), 0);
        socklen_t length = sizeof (address);
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        boundPort = ntohs (address.sin_port);

        thread = std::thread ([this] { acceptLoop(); });
    }

    ~LocalServer()
    {
        const char stop = 1;
        (void) ! ::write (stopWrite, &stop, 1);
        thread.join();
        for (int fd : { listener, stopRead, stopWrite })
            ::close (fd);
    }

    int port() const { return boundPort; }
    std::string url (const std::string& path) const { return "http://127.0.0.1:" + std::to_string (boundPort) + path; }

    int connections() const { return accepted.load(); }

    // Connections whose serving has ended (the client went, or all was sent).
    int served() const { return ended.load(); }

    std::vector<std::string> received() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return requests;
    }

    bool receivedPath (const std::string& pathStart) const
    {
        for (const auto& r : received())
            if (r.rfind ("GET " + pathStart, 0) == 0)
                return true;
        return false;
    }

private:
    void record (const std::string& request)
    {
        const std::lock_guard<std::mutex> hold (lock);
        requests.push_back (request);
    }

    void acceptLoop()
    {
        for (;;)
        {
            pollfd p[2] = { { listener, POLLIN, 0 }, { stopRead, POLLIN, 0 } };
            if (::poll (p, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (p[1].revents != 0)
                return;
            const int client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++accepted;
            Connection connection (*this, client);
            serve (connection);
            ::close (client);
            ++ended;
        }
    }

    Serve serve;
    int listener = -1, stopRead = -1, stopWrite = -1, boundPort = 0;
    std::atomic<int> accepted { 0 }, ended { 0 };
    mutable std::mutex lock;
    std::vector<std::string> requests;
    std::thread thread;
};

std::string response (const std::string& status, const std::string& body, bool withLength = true, const std::string& headers = {})
{
    std::string r = "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nConnection: close\r\n" + headers;
    if (withLength)
        r += "Content-Length: " + std::to_string (body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// Every server also serves "/newer" with a version that would be offered,
// so a redirect that should not have been followed shows.
constexpr const char* newerPath = "/newer";

LocalServer::Serve answering (std::string status, std::string body, bool withLength = true)
{
    return [=] (LocalServer::Connection& c)
    {
        if (c.readHead().rfind (std::string ("GET ") + newerPath, 0) == 0)
            c.send (response ("200 OK", "9.9"));
        else
            c.send (response (status, body, withLength));
    };
}

LocalServer::Serve redirecting (std::function<std::string (int port)> location)
{
    return [=] (LocalServer::Connection& c)
    {
        if (c.readHead().rfind (std::string ("GET ") + newerPath, 0) == 0)
            c.send (response ("200 OK", "9.9"));
        else
            c.send (response ("302 Found", "moved", true, "Location: " + location (c.port()) + "\r\n"));
    };
}

// Headers at once, then a body that would be a later version, one byte at a
// time, far slower than the whole check may take.
void drip (LocalServer::Connection& c)
{
    c.readHead();
    if (! c.send ("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 24\r\nConnection: close\r\n\r\n"))
        return;
    for (char ch : std::string (21, ' ') + "9.9")
        if (! c.pause (250) || ! c.send (std::string (1, ch)))
            return;
}

void silent (LocalServer::Connection& c)
{
    c.readHead();
    c.waitUntilClientCloses();
}

void hangUpAtOnce (LocalServer::Connection&) {}

// A port with nothing behind it: bound by the system, then released.
int closedPort()
{
    const int s = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::bind (s, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    socklen_t length = sizeof (address);
    ::getsockname (s, reinterpret_cast<sockaddr*> (&address), &length);
    ::close (s);
    return ntohs (address.sin_port);
}

//==============================================================================

class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* n, const char* value) : name (n)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Generous: only a hang exceeds it.
constexpr double hangBoundMs = 20000;

bool waitUntil (const std::function<bool()>& condition, double ms = hangBoundMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

struct Offers
{
    int calls = 0;
    bool available = false;
    juce::String version;
};

class UpdateCheck : public ::testing::Test
{
protected:
    // The suite runs with checks switched off; these tests need them on.
    ScopedEnvironment checksOn { UpdateChecker::switchVariable, nullptr };

    // A short cap keeps the cases that run into it brief. Others keep the
    // real one: a busy machine must not turn an offer into a timeout.
    static constexpr VersionFileRequest::Limits shortCap { 3000, 1500, 5 };

    static UpdateChecker::ResultHandler recordInto (const std::shared_ptr<Offers>& offers)
    {
        return [offers] (bool available, juce::String version)
        {
            ++offers->calls;
            offers->available = available;
            offers->version = version;
        };
    }

    // One check from start to end, posted results handed out.
    static Offers check (const std::string& url, VersionFileRequest::Limits limits = {})
    {
        auto offers = std::make_shared<Offers>();
        UpdateChecker checker (url, limits);
        EXPECT_TRUE (checker.checkForUpdate (recordInto (offers)));
        EXPECT_TRUE (waitUntil ([&] { return ! checker.isChecking(); })) << "the check never ended";
        dispatchPendingMessages();
        return *offers;
    }

    static constexpr const char* path = "/vorlin/latest_version.txt";
};

TEST_F (UpdateCheck, AddressesAndRunningVersion)
{
    EXPECT_STREQ (UpdateChecker::productPageAddress, "https://halvoric.audio/vorlin");
    EXPECT_STREQ (UpdateChecker::versionFileAddress, "https://halvoric.audio/vorlin/latest_version.txt");
    // The answers below are written against this version.
    EXPECT_EQ (UpdateChecker::runningVersion(), "1.1.1");
}

TEST_F (UpdateCheck, OffersOnlyALaterValidVersion)
{
    const std::string padded64 = "1.2" + std::string (61, ' ');
    const struct { std::string body; const char* offered; } cases[] = {
        { "1.1.2\n", "1.1.2" },
        { "1.1.1", nullptr },
        { "1.1", nullptr },
        { "1.0.9", nullptr },
        { "0.9", nullptr },
        { "1.2", "1.2" },
        { "1.1.1.1", "1.1.1.1" },
        { "2.0-beta", "2.0-beta" },
        { "v1.2", nullptr },
        { " 1.3\r\n", "1.3" },
        { padded64, "1.2" },                          // the most that is read
        { "404 page not found", nullptr },
        { "2.0<script>", nullptr },
        { "", nullptr },
        { "99999999999999999999999.0", "99999999999999999999999.0" },
    };
    for (const auto& c : cases)
    {
        LocalServer server (answering ("200 OK", c.body));
        const auto offers = check (server.url (path));
        if (c.offered == nullptr)
        {
            EXPECT_EQ (offers.calls, 0) << '"' << c.body << "\" offered " << offers.version;
        }
        else
        {
            EXPECT_EQ (offers.calls, 1) << '"' << c.body << '"';
            EXPECT_TRUE (offers.available);
            EXPECT_EQ (offers.version, c.offered);
        }
    }
}

// Every server here holds a later version somewhere (in its body, after a
// redirect, at the end of a drip) that a careless check would offer.
struct Fault
{
    const char* name;
    LocalServer::Serve serve;
};

std::vector<Fault> faults()
{
    const std::string huge = "1.2\n" + std::string (1 << 20, ' ');
    return {
        { "404 error page", answering ("404 Not Found", "404 page not found") },
        { "404 with a version body", answering ("404 Not Found", "9.9") },
        { "500 with a version body", answering ("500 Internal Server Error", "9.9") },
        { "204 no content", answering ("204 No Content", "", false) },
        { "65-byte body", answering ("200 OK", "9.9" + std::string (62, ' ')) },
        { "1 MB body with length", answering ("200 OK", huge) },
        { "1 MB body without length", answering ("200 OK", huge, false) },
        { "slow drip", drip },
        { "redirect to plain http", redirecting ([] (int port) { return "http://127.0.0.1:" + std::to_string (port) + newerPath; }) },
        { "relative redirect (stays on http)", redirecting ([] (int) { return std::string (newerPath); }) },
        { "redirect to another scheme", redirecting ([] (int port) { return "ftp://127.0.0.1:" + std::to_string (port) + newerPath; }) },
        { "accepts and never answers", silent },
        { "hangs up at once", hangUpAtOnce },
    };
}

TEST_F (UpdateCheck, FaultyAnswersOfferNothing)
{
    for (const auto& f : faults())
    {
        LocalServer server (f.serve);
        const auto offers = check (server.url (path), shortCap);
        EXPECT_EQ (offers.calls, 0) << f.name << " offered " << offers.version;
        EXPECT_FALSE (server.receivedPath (newerPath)) << f.name << ": a redirect off TLS was followed";
    }

    const auto offers = check ("http://127.0.0.1:" + std::to_string (closedPort()) + path, shortCap);
    EXPECT_EQ (offers.calls, 0) << "closed port";
}

TEST_F (UpdateCheck, FollowsRedirectsToHttps)
{
    // Speaks no TLS: the connection shows the redirect was followed, the
    // failed handshake that nothing is offered.
    LocalServer tls ([] (LocalServer::Connection& c) { c.readSome(); });
    LocalServer server (redirecting ([&] (int) { return "https://127.0.0.1:" + std::to_string (tls.port()) + path; }));

    const auto offers = check (server.url (path));
    EXPECT_EQ (offers.calls, 0);
    const auto greetings = tls.received();
    ASSERT_EQ (greetings.size(), 1u) << "the https redirect was not followed";
    // A TLS record (a handshake, or an alert from a client that ran out of
    // time first), never plain HTTP.
    if (! greetings[0].empty())
        EXPECT_TRUE (greetings[0][0] >= '\x14' && greetings[0][0] <= '\x17') << greetings[0];
}

TEST_F (UpdateCheck, EachRequestCarriesAFreshRandomValueAndNothingElse)
{
    LocalServer server (answering ("200 OK", "1.1.1"));
    for (int i = 0; i < 8; ++i)
        check (server.url (path));

    std::set<std::string> values;
    const auto requests = server.received();
    ASSERT_EQ (requests.size(), 8u);
    for (const auto& head : requests)
    {
        const std::string start = std::string ("GET ") + path + "?r=";
        ASSERT_EQ (head.rfind (start, 0), 0u) << head;
        const auto end = head.find (" HTTP/", start.size());
        ASSERT_NE (end, std::string::npos) << head;
        const auto value = head.substr (start.size(), end - start.size());
        EXPECT_TRUE (! value.empty() && value.size() <= 10 && value.find_first_not_of ("0123456789") == std::string::npos) << value;
        values.insert (value);

        const auto lower = juce::String (head).toLowerCase();
        for (const char* header : { "user-agent:", "cookie:", "referer:", "authorization:" })
            EXPECT_FALSE (lower.contains (header)) << head;
    }
    EXPECT_EQ (values.size(), requests.size()) << "an \"r\" value came twice";
}

TEST_F (UpdateCheck, SwitchedOffByTheEnvironment)
{
    const struct { const char* value; bool runs; } cases[] = {
        { "1", false },
        { "yes", false },
        { "0", true },
        { "", true },
    };
    for (const auto& c : cases)
    {
        const ScopedEnvironment env (UpdateChecker::switchVariable, c.value);
        LocalServer server (answering ("200 OK", "1.2"));
        auto offers = std::make_shared<Offers>();
        {
            UpdateChecker checker (server.url (path));
            EXPECT_EQ (checker.checkForUpdate (recordInto (offers)), c.runs) << '"' << c.value << '"';
            EXPECT_TRUE (waitUntil ([&] { return ! checker.isChecking(); }));
            dispatchPendingMessages();
        }
        EXPECT_EQ (offers->calls, c.runs ? 1 : 0) << '"' << c.value << '"';
        if (! c.runs)
            EXPECT_EQ (server.connections(), 0) << '"' << c.value << '"';
    }
}

TEST_F (UpdateCheck, OneCheckAtATime)
{
    LocalServer server (silent);
    UpdateChecker checker (server.url (path));
    auto offers = std::make_shared<Offers>();
    EXPECT_TRUE (checker.checkForUpdate (recordInto (offers)));
    EXPECT_FALSE (checker.checkForUpdate (recordInto (offers)));
    EXPECT_TRUE (checker.isChecking());
}

// Closing while a check is pending, in every case, with the real 10 s cap:
// the checker must stop the transfer rather than sit out the cap, and no
// result may arrive afterwards.
TEST_F (UpdateCheck, ClosingDuringACheckIsQuickAndClean)
{
    struct Case
    {
        std::string name;
        LocalServer::Serve serve;
    };
    std::vector<Case> cases { { "later version", answering ("200 OK", "1.2") } };
    for (auto& f : faults())
        cases.push_back ({ f.name, f.serve });

    for (const auto& c : cases)
    {
        for (const bool waitForConnection : { false, true })
        {
            LocalServer server (c.serve);
            auto offers = std::make_shared<Offers>();
            auto checker = std::make_unique<UpdateChecker> (server.url (path));
            ASSERT_TRUE (checker->checkForUpdate (recordInto (offers)));
            if (waitForConnection)
                EXPECT_TRUE (waitUntil ([&] { return server.connections() > 0; })) << c.name;

            const auto start = juce::Time::getMillisecondCounterHiRes();
            checker.reset();
            const auto took = juce::Time::getMillisecondCounterHiRes() - start;
            EXPECT_LT (took, 5000.0) << c.name << ": closing waited for the transfer";
            // Stopped, not merely abandoned: the connection goes with it.
            EXPECT_TRUE (waitUntil ([&] { return server.served() == server.connections(); }, 5000.0))
                << c.name << ": the transfer went on after closing";

            dispatchPendingMessages();
            EXPECT_EQ (offers->calls, 0) << c.name;
        }
    }

    auto offers = std::make_shared<Offers>();
    auto checker = std::make_unique<UpdateChecker> ("http://127.0.0.1:" + std::to_string (closedPort()) + path);
    ASSERT_TRUE (checker->checkForUpdate (recordInto (offers)));
    checker.reset();
    dispatchPendingMessages();
    EXPECT_EQ (offers->calls, 0);
}

TEST_F (UpdateCheck, AResultPostedBeforeClosingIsDropped)
{
    LocalServer server (answering ("200 OK", "1.2"));
    auto offers = std::make_shared<Offers>();
    auto checker = std::make_unique<UpdateChecker> (server.url (path));
    ASSERT_TRUE (checker->checkForUpdate (recordInto (offers)));
    ASSERT_TRUE (waitUntil ([&] { return ! checker->isChecking(); }));

    // The result is in the message queue now; its owner goes first.
    checker.reset();
    dispatchPendingMessages();
    EXPECT_EQ (offers->calls, 0);
}
}
