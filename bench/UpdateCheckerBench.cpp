// What the update check costs the editor: starting one (construction and
// checkForUpdate, on the message thread) and closing while one is pending
// against a server that takes the connection and never answers. Everything
// stays on 127.0.0.1.

#include "update/UpdateChecker.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Accepts every connection and holds it open without a word.
class SilentServer
{
public:
    SilentServer()
    {
        listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::listen (listener, 64);
        socklen_t length = sizeof (address);
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);
        thread = std::thread ([this] {
            while (! stopping)
            {
                pollfd p { listener, POLLIN, 0 };
                if (::poll (&p, 1, 50) > 0)
                    if (const int fd = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0)
                    {
                        held.push_back (fd);
                        ++accepted;
                    }
            }
        });
    }

    ~SilentServer()
    {
        stopping = true;
        thread.join();
        for (int fd : held)
            ::close (fd);
        ::close (listener);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string (port) + "/vorlin/latest_version.txt"; }

    std::atomic<int> accepted { 0 };

private:
    int listener = -1, port = 0;
    std::atomic<bool> stopping { false };
    std::vector<int> held;
    std::thread thread;
};

bool checksSwitchedOff (benchmark::State& state)
{
    if (! UpdateChecker::isSwitchedOff())
        return false;
    state.SkipWithError ("update checks are switched off (VORLIN_NO_UPDATE_CHECK)");
    return true;
}

void updateCheckStart (benchmark::State& state)
{
    if (checksSwitchedOff (state))
        return;
    SilentServer server;
    for (auto _ : state)
    {
        auto checker = std::make_unique<UpdateChecker> (server.url());
        checker->checkForUpdate ([] (bool, juce::String) {});
        state.PauseTiming();
        checker.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (updateCheckStart)->Unit (benchmark::kMicrosecond);

void updateCheckCloseWhilePending (benchmark::State& state)
{
    if (checksSwitchedOff (state))
        return;
    SilentServer server;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto checker = std::make_unique<UpdateChecker> (server.url());
        const int before = server.accepted.load();
        checker->checkForUpdate ([] (bool, juce::String) {});
        while (server.accepted.load() == before)
            std::this_thread::yield();
        state.ResumeTiming();
        checker.reset();
    }
}
BENCHMARK (updateCheckCloseWhilePending)->Unit (benchmark::kMicrosecond);

}
