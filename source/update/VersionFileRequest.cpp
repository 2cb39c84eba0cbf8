/*
 * Performs one blocking HTTP GET with libcurl's multi interface, so that another thread can
 * interrupt it. Cancellation is the shared state: a mutex-guarded flag plus the multi handle to
 * wake. fetch builds a Transfer, configures it, attaches it to the Cancellation, and then
 * alternates curl_multi_perform and curl_multi_poll until the transfer finishes, the deadline
 * passes or cancel() is called. A body is returned only for status 200 and only within
 * maxBodyBytes.
 */
#include "update/VersionFileRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

static_assert (LIBCURL_VERSION_NUM >= 0x075500, "libcurl 7.85 or later is needed (protocol lists as text)");

namespace VersionFileRequest
{
// The flag is set under the same lock that attach and detach use, so a wakeup can only reach a
// multi handle that is still attached.
void Cancellation::cancel()
{
    const std::lock_guard<std::mutex> hold (lock);
    cancelled = true;
    if (multi != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (multi));
}

bool Cancellation::attach (void* multiHandle)
{
    const std::lock_guard<std::mutex> hold (lock);
    // A cancel that arrives before attach makes fetch return before any network activity.
    if (cancelled)
        return false;
    multi = multiHandle;
    return true;
}

void Cancellation::detach()
{
    const std::lock_guard<std::mutex> hold (lock);
    multi = nullptr;
}

// One request's handles and body; owns and frees both handles.
struct Transfer
{
    explicit Transfer (Cancellation& c) : cancellation (c) {}

    // Detaches first, then removes the easy handle from the multi handle before either is cleaned
    // up.
    ~Transfer()
    {
        // The canceller must not wake a handle that is about to go.
        if (attached)
            cancellation.detach();
        if (multi != nullptr && easy != nullptr)
            curl_multi_remove_handle (multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup (easy);
        if (multi != nullptr)
            curl_multi_cleanup (multi);
    }

    // From here on cancel() wakes this transfer; false when already cancelled.
    bool attach()
    {
        attached = cancellation.attach (multi);
        return attached;
    }

    Transfer (const Transfer&) = delete;
    Transfer& operator= (const Transfer&) = delete;

    static size_t onBody (char* data, size_t size, size_t count, void* user)
    {
        auto& t = *static_cast<Transfer*> (user);
        const size_t n = size * count;

        // Neither an error page nor anything longer than a version file is
        // read: returning short aborts the transfer.
        long status = 0;
        curl_easy_getinfo (t.easy, CURLINFO_RESPONSE_CODE, &status);
        // Written as a subtraction so the bound cannot overflow. body.size() never exceeds
        // maxBodyBytes, so the difference does not wrap. A short return makes curl report a write
        // error, and fetch then returns nothing.
        if (status != 200 || n > maxBodyBytes - t.body.size())
            return 0;

        t.body.append (data, n);
        return n;
    }

    static int onProgress (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // A nonzero return aborts the transfer, which catches cancellation between wakeups.
        return static_cast<Transfer*> (user)->cancellation.isCancelled() ? 1 : 0;
    }

    Cancellation& cancellation;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    bool attached = false;
    std::string body;
};

namespace
{
    void initialiseCurl()
    {
        static std::once_flag once;
        // call_once ensures curl_global_init runs once per process, even when several checks start
        // together.
        std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
    }

    bool configure (Transfer& t, const std::string& address, const Limits& limits)
    {
        auto* e = t.easy;
        bool ok = true;
        // After the first failed option, ok stays false and the remaining setopt calls are skipped
        // by short-circuiting.
        const auto set = [&] (CURLoption option, auto value) { ok = ok && curl_easy_setopt (e, option, value) == CURLE_OK; };

        set (CURLOPT_URL, address.c_str());
        set (CURLOPT_HTTPGET, 1L);
        set (CURLOPT_PROTOCOLS_STR, "http,https");
        set (CURLOPT_FOLLOWLOCATION, 1L);
        set (CURLOPT_MAXREDIRS, (long) limits.maxRedirects);
        set (CURLOPT_REDIR_PROTOCOLS_STR, "https");   // a redirect never leaves TLS
        set (CURLOPT_CONNECTTIMEOUT_MS, (long) limits.connectTimeoutMs);
        set (CURLOPT_TIMEOUT_MS, (long) limits.wholeRequestMs);
        set (CURLOPT_NOSIGNAL, 1L);                    // no SIGALRM in a host's process
        // Local addresses bypass any configured proxy.
        set (CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        set (CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) maxBodyBytes);
        set (CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        set (CURLOPT_WRITEDATA, static_cast<void*> (&t));
        // Must be 0, or the progress callback that checks for cancellation is never called.
        set (CURLOPT_NOPROGRESS, 0L);
        set (CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        set (CURLOPT_XFERINFODATA, static_cast<void*> (&t));
        return ok;
    }
}

std::optional<std::string> fetch (const std::string& address, const Limits& limits, Cancellation& cancellation)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is taken before setup, so handle creation counts toward wholeRequestMs.
    const auto deadline = Clock::now() + std::chrono::milliseconds (limits.wholeRequestMs);

    if (cancellation.isCancelled())
        return std::nullopt;

    initialiseCurl();
    Transfer t (cancellation);
    t.multi = curl_multi_init();
    t.easy = curl_easy_init();
    // On each early return, Transfer's destructor frees whichever handles were created.
    if (t.multi == nullptr || t.easy == nullptr || ! configure (t, address, limits))
        return std::nullopt;
    if (curl_multi_add_handle (t.multi, t.easy) != CURLM_OK)
        return std::nullopt;

    if (! t.attach())
        return std::nullopt;

    // curl's own timeout covers the transfer; the deadline here also bounds
    // a loop that curl would keep alive for any other reason.
    for (;;)
    {
        int running = 0;
        if (curl_multi_perform (t.multi, &running) != CURLM_OK || cancellation.isCancelled())
            return std::nullopt;
        if (running == 0)
            break;

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        // Returns early on socket activity, curl's timers or cancel().
        if (curl_multi_poll (t.multi, nullptr, 0, (int) std::min<long long> (left, 1000), nullptr) != CURLM_OK)
            return std::nullopt;
    }

    // Stays a failure when no DONE message for this handle is found.
    CURLcode result = CURLE_FAILED_INIT;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read (t.multi, &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == t.easy)
            result = message->data.result;

    long status = 0;
    if (result != CURLE_OK || curl_easy_getinfo (t.easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
        return std::nullopt;
    return std::move (t.body);
}
}
