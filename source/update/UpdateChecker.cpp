#include "update/UpdateChecker.h"

#include "update/VersionText.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <pthread.h>

// A plain joinable thread: destroying the object joins it for real, so no
// code of this library runs after its owner (or the library's static
// destruction) has let go. Creation failure is a return value, not an
// exception in a host's process.
class UpdateChecker::CheckThread
{
public:
    CheckThread (std::string url, VersionFileRequest::Limits l, juce::WeakReference<UpdateChecker> o)
        : requestUrl (std::move (url)), limits (l), owner (std::move (o))
    {
    }

    ~CheckThread()
    {
        if (started)
            pthread_join (handle, nullptr);
    }

    CheckThread (const CheckThread&) = delete;
    CheckThread& operator= (const CheckThread&) = delete;

    bool start()
    {
        started = pthread_create (&handle, nullptr, &CheckThread::entry, this) == 0;
        if (started)
            pthread_setname_np (handle, "Vorlin update");
        return started;
    }

    // Any thread; the transfer ends at once.
    void stop() { cancellation.cancel(); }

    bool isRunning() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return started && ! finished;
    }

    bool waitUntilFinished (int ms)
    {
        std::unique_lock<std::mutex> hold (lock);
        return finishedSignal.wait_for (hold, std::chrono::milliseconds (ms), [this] { return finished; });
    }

private:
    static void* entry (void* self)
    {
        auto& t = *static_cast<CheckThread*> (self);
        t.run();
        const std::lock_guard<std::mutex> hold (t.lock);
        t.finished = true;
        t.finishedSignal.notify_all();
        return nullptr;
    }

    void run()
    {
        const auto body = VersionFileRequest::fetch (requestUrl, limits, cancellation);
        if (! body || cancellation.isCancelled())
            return;

        const auto version = VersionText::validate (*body);
        if (! version || ! VersionText::isNewer (*version, runningVersion().toStdString()))
            return;

        juce::MessageManager::callAsync ([o = owner, text = juce::String (*version)]
        {
            if (auto* checker = o.get())
                checker->deliver (text);
        });
    }

    const std::string requestUrl;
    const VersionFileRequest::Limits limits;
    const juce::WeakReference<UpdateChecker> owner;     // dereferenced on the message thread only
    VersionFileRequest::Cancellation cancellation;

    pthread_t handle {};
    bool started = false;
    mutable std::mutex lock;
    std::condition_variable finishedSignal;
    bool finished = false;
};

namespace
{
    std::string withCacheBuster (const std::string& address)
    {
        // A fresh value per request keeps caches between here and the server
        // from answering with an old file.
        juce::Random random;
        random.setSeedRandomly();
        const auto r = (juce::uint32) random.nextInt();
        return address + (address.find ('?') == std::string::npos ? "?" : "&") + "r=" + std::to_string (r);
    }
}

UpdateChecker::UpdateChecker (juce::String a, VersionFileRequest::Limits l)
    : address (a.toStdString()), limits (l)
{
}

UpdateChecker::~UpdateChecker()
{
    stopCheck();
}

bool UpdateChecker::checkForUpdate (ResultHandler onResult)
{
    if (isSwitchedOff() || isChecking())
        return false;

    stopCheck();
    handler = std::move (onResult);
    thread = std::make_unique<CheckThread> (withCacheBuster (address), limits, juce::WeakReference<UpdateChecker> (this));
    if (thread->start())
        return true;
    thread.reset();
    return false;
}

bool UpdateChecker::isChecking() const
{
    return thread != nullptr && thread->isRunning();
}

void UpdateChecker::deliver (const juce::String& version)
{
    if (auto h = std::exchange (handler, nullptr))
        h (true, version);
}

void UpdateChecker::stopCheck()
{
    if (thread == nullptr)
        return;

    thread->stop();
    if (thread->waitUntilFinished (ownerWaitMs))
        thread.reset();
    else
        keepUntilUnload (std::move (thread));
}

void UpdateChecker::keepUntilUnload (std::unique_ptr<CheckThread> t)
{
    // Checks that did not stop within the owner's wait (a name lookup in
    // progress cannot be interrupted) end here. The library's static
    // destruction, at unload or exit, joins them, so no thread is left
    // running code of an unloaded plug-in.
    struct Lingering
    {
        std::mutex lock;
        std::vector<std::unique_ptr<CheckThread>> threads;
    };
    static Lingering lingering;

    const std::lock_guard<std::mutex> hold (lingering.lock);
    auto& threads = lingering.threads;
    threads.erase (std::remove_if (threads.begin(), threads.end(), [] (auto& x) { return ! x->isRunning(); }), threads.end());
    threads.push_back (std::move (t));
}

bool UpdateChecker::isSwitchedOff()
{
    const char* value = std::getenv (switchVariable);
    return value != nullptr && *value != '\0' && std::strcmp (value, "0") != 0;
}

juce::String UpdateChecker::runningVersion()
{
    return JucePlugin_VersionString;
}

bool UpdateChecker::openProductPage()
{
    return juce::URL (productPageAddress).launchInDefaultBrowser();
}
