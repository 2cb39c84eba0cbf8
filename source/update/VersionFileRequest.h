#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

// One GET of the version file, on the calling (background) thread, through
// libcurl directly: JUCE's curl stream offers no way to restrict where
// redirects go, to cap the whole transfer or to stop a GET promptly.
namespace VersionFileRequest
{
    struct Limits
    {
        int connectTimeoutMs = 3000;
        int wholeRequestMs = 10000;     // name lookup, connection, redirects and body together
        int maxRedirects = 5;
    };

    // The body is read only up to this size; a longer one fails.
    constexpr size_t maxBodyBytes = 64;

    // Shared between a request and whoever may want to stop it; either side
    // may be the last to let go of it.
    class Cancellation
    {
    public:
        // Any thread. Ends a transfer in progress at once, and any later one
        // before it starts.
        void cancel();
        bool isCancelled() const noexcept { return cancelled.load(); }

    private:
        friend struct Transfer;
        bool attach (void* multiHandle);
        void detach();

        std::atomic<bool> cancelled { false };
        std::mutex lock;
        void* multi = nullptr;     // the transfer to wake, while one runs
    };

    // The body of a 200 answer, at most maxBodyBytes long. Nothing on any
    // failure: no connection, a timeout, any other status, a longer body, a
    // redirect that is not to an https address, more than maxRedirects
    // redirects, or cancellation. `address` may be http or https; the
    // request carries nothing beyond the address itself (no user agent,
    // cookies or referrer).
    std::optional<std::string> fetch (const std::string& address, const Limits& limits, Cancellation& cancellation);
}
