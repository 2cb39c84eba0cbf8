#pragma once

#include "update/VersionFileRequest.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// Asks the maker's web server, in the background, whether a release later
// than this build exists. The editor owns one and starts it once; when a
// later version is found, the handler runs on the message thread with that
// version text, and never after the checker is gone. Failures are silent.
//
// The environment variable VORLIN_NO_UPDATE_CHECK (any value but "" and
// "0") turns every check off: tests, scripts and CI set it, and so may
// users who want no network traffic.
class UpdateChecker
{
public:
    // Compiled in: the button opens only this page, never an address a
    // server sent.
    static constexpr const char* productPageAddress = "https://halvoric.audio/vorlin";
    static constexpr const char* versionFileAddress = "https://halvoric.audio/vorlin/latest_version.txt";
    static constexpr const char* switchVariable = "VORLIN_NO_UPDATE_CHECK";

    // Closing an editor waits at most this long for its check to stop;
    // cancelling normally takes well under a millisecond.
    static constexpr int ownerWaitMs = 500;

    using ResultHandler = std::function<void (bool updateAvailable, juce::String version)>;

    // `address`: the version file (tests point it at a local server).
    explicit UpdateChecker (juce::String address = versionFileAddress, VersionFileRequest::Limits limits = {});
    ~UpdateChecker();

    // Message thread. Starts a check and returns at once; false when checks
    // are switched off or one is still running. The handler is called only
    // with true and a validated version text (at most 32 characters of
    // digits, dots and a short tag, as read from the server, trimmed).
    bool checkForUpdate (ResultHandler onResult);

    // True while a check's thread runs.
    bool isChecking() const;

    static bool isSwitchedOff();

    // The version this build compares against.
    static juce::String runningVersion();

    // Opens productPageAddress in the default web browser.
    static bool openProductPage();

private:
    class CheckThread;

    void deliver (const juce::String& version);
    void stopCheck();
    static void keepUntilUnload (std::unique_ptr<CheckThread>);

    const std::string address;
    const VersionFileRequest::Limits limits;
    ResultHandler handler;
    std::unique_ptr<CheckThread> thread;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
