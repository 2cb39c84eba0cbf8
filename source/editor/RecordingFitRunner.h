#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

class VorlinV2AudioProcessor;

// Fits a recording on a thread of its own, for the editor. One fit at a
// time: starting another cancels the one running. Progress and the outcome
// arrive on the message thread, and never after the runner is gone: its
// destructor cancels and joins the thread, and messages already posted find
// the runner's token dead.
class RecordingFitRunner : private juce::Thread
{
public:
    struct Outcome
    {
        bool ok = false;
        juce::String message;  // why not, when not ok
        juce::ValueTree state; // the fitted sound
        juce::String name;     // the recording's name without extension
    };

    RecordingFitRunner();
    ~RecordingFitRunner() override;

    // Message thread. engineRate: the sample rate the sound is fitted for.
    void start (const juce::File& recording, double engineRate, std::function<void (double)> onProgress,
                std::function<void (const Outcome&)> onFinished);
    void cancel();
    bool isBusy() const { return isThreadRunning(); }

private:
    void run() override;

    struct Token
    {
        bool alive = true; // message thread only
    };

    std::shared_ptr<Token> token = std::make_shared<Token>();
    std::atomic<bool> cancelled { false };
    juce::File file;
    double rate = 48000.0;
    std::function<void (double)> progress;
    std::function<void (const Outcome&)> finished;
    // Made on the message thread (its parameters start a timer), used only by
    // the fitting thread while that runs.
    std::unique_ptr<VorlinV2AudioProcessor> scratch;
};
