#pragma once

#include "editor/RecordingFitRunner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class EditorContext;
class PresetHeader;
class VorlinV2AudioProcessor;

// "From recording...": asks for an audio file (or takes one dropped on the
// window), fits the banks to it in the background with progress on the
// preset button, and makes the result the current sound, named after the
// file and not yet saved. A failure leaves the sound alone and says why on
// the button.
class RecordingFitController
{
public:
    RecordingFitController (VorlinV2AudioProcessor&, EditorContext&, PresetHeader&);
    ~RecordingFitController();

    void chooseFile();
    void fit (const juce::File& recording);

    static bool isAudioFile (const juce::String& path);
    bool isBusy() const { return runner.isBusy(); }

private:
    void finished (const RecordingFitRunner::Outcome& outcome);

    VorlinV2AudioProcessor& processor;
    EditorContext& context;
    PresetHeader& header;
    RecordingFitRunner runner;
    std::unique_ptr<juce::FileChooser> chooser;
    bool alive = true;
};
