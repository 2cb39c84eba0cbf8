#include "editor/RecordingFitRunner.h"

#include "engine/PluginProcessor.h"
#include "fit/PresetFit.h"
#include "fit/Recording.h"

#include <juce_events/juce_events.h>

RecordingFitRunner::RecordingFitRunner() : juce::Thread ("Vorlin recording fit") {}

RecordingFitRunner::~RecordingFitRunner()
{
    token->alive = false;
    cancel();
}

void RecordingFitRunner::cancel()
{
    cancelled.store (true);
    signalThreadShouldExit();
    stopThread (10000);
}

void RecordingFitRunner::start (const juce::File& recording, double engineRate, std::function<void (double)> onProgress,
                                std::function<void (const Outcome&)> onFinished)
{
    cancel();
    // Messages of the cancelled fit that are still queued must not land.
    token->alive = false;
    token = std::make_shared<Token>();
    cancelled.store (false);
    file = recording;
    rate = engineRate > 0.0 ? engineRate : 48000.0;
    progress = std::move (onProgress);
    finished = std::move (onFinished);
    if (scratch == nullptr)
        scratch = std::make_unique<VorlinV2AudioProcessor>();
    startThread();
}

void RecordingFitRunner::run()
{
    const auto post = [t = token] (std::function<void()> f) {
        juce::MessageManager::callAsync ([t, f = std::move (f)] {
            if (t->alive)
                f();
        });
    };

    Outcome outcome;
    outcome.name = file.getFileNameWithoutExtension();
    const auto recording = Fit::readRecording (file.getFullPathName().toStdString());
    if (! recording.ok())
        outcome.message = Fit::describe (recording.problem);
    else
    {
        Fit::FitOptions options;
        options.engineRate = rate;
        options.cancel = &cancelled;
        int lastPercent = -1;
        options.progress = [&] (double fraction) {
            const int percent = (int) (fraction * 100.0);
            if (percent != lastPercent)
            {
                lastPercent = percent;
                post ([p = progress, fraction] { if (p) p (fraction); });
            }
        };
        const auto fit = Fit::fitRecording (recording, options, *scratch);
        if (fit.cancelled || threadShouldExit())
            return;
        if (fit.ok)
        {
            outcome.ok = true;
            outcome.state = Fit::fittedState (*scratch, fit);
            outcome.state.setProperty ("vorlinFitSource", file.getFileName(), nullptr);
        }
        else
            outcome.message = juce::String (fit.error);
    }
    if (threadShouldExit())
        return;
    post ([f = finished, outcome] { if (f) f (outcome); });
}
