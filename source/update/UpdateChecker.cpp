#include "update/UpdateChecker.h"

#include "update/VersionText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

class UpdateChecker::CheckThread : public juce::Thread
{
public:
    CheckThread (std::string url, VersionFileRequest::Limits l, juce::WeakReference<UpdateChecker> o)
        : juce::Thread ("Vorlin update check"), requestUrl (std::move (url)), limits (l), owner (std::move (o))
    {
    }

    ~CheckThread() override
    {
        // Only destroyed once run() has returned (see stopCheck).
        jassert (! isThreadRunning());
    }

    void stop()
    {
        signalThreadShouldExit();
        cancellation.cancel();
    }

    void run() override
    {
        const auto body = VersionFileRequest::fetch (requestUrl, limits, cancellation);
        if (! body || threadShouldExit())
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

private:
    const std::string requestUrl;
    const VersionFileRequest::Limits limits;
    const juce::WeakReference<UpdateChecker> owner;     // read on the message thread only
    VersionFileRequest::Cancellation cancellation;
};

namespace
{
    // Checks that did not stop within the owner's wait (a name lookup in
    // progress cannot be interrupted) end here. The library's static
    // destruction, at unload or exit, waits for them, so no thread is left
    // running code of an unloaded plug-in.
    class LingeringChecks
    {
    public:
        ~LingeringChecks()
        {
            for (auto& t : threads)
                t->waitForThreadToExit (-1);
        }

        void adopt (std::unique_ptr<juce::Thread> t)
        {
            const std::lock_guard<std::mutex> hold (lock);
            threads.erase (std::remove_if (threads.begin(), threads.end(), [] (auto& x) { return ! x->isThreadRunning(); }),
                           threads.end());
            threads.push_back (std::move (t));
        }

    private:
        std::mutex lock;
        std::vector<std::unique_ptr<juce::Thread>> threads;
    };

    LingeringChecks& lingeringChecks()
    {
        static LingeringChecks checks;
        return checks;
    }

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
    if (thread->startThread())
        return true;
    thread.reset();
    return false;
}

bool UpdateChecker::isChecking() const
{
    return thread != nullptr && thread->isThreadRunning();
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
    if (thread->waitForThreadToExit (ownerWaitMs))
        thread.reset();
    else
        lingeringChecks().adopt (std::move (thread));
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
