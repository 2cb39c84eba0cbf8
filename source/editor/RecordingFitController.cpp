#include "editor/RecordingFitController.h"

#include "editor/EditorContext.h"
#include "editor/PresetHeader.h"
#include "engine/PluginProcessor.h"
#include "presets/PresetManager.h"

RecordingFitController::RecordingFitController (VorlinV2AudioProcessor& p, EditorContext& c, PresetHeader& h)
    : processor (p), context (c), header (h)
{
}

RecordingFitController::~RecordingFitController()
{
    // The chooser's callback holds no reference to us once it is gone.
    chooser.reset();
    runner.cancel();
}

bool RecordingFitController::isAudioFile (const juce::String& path)
{
    for (const auto* ext : { ".wav", ".wave", ".flac", ".aif", ".aiff", ".aifc" })
        if (path.endsWithIgnoreCase (ext))
            return true;
    return false;
}

void RecordingFitController::chooseFile()
{
    chooser = std::make_unique<juce::FileChooser> ("Fit a sound to a recording",
                                                   juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                   "*.wav;*.flac;*.aif;*.aiff");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& fc) {
                              const auto file = fc.getResult();
                              if (file != juce::File())
                                  fit (file);
                          });
}

void RecordingFitController::fit (const juce::File& recording)
{
    header.showStatus ("Analysing " + recording.getFileName() + "...");
    runner.start (
        recording, context.sampleRate(),
        [this, name = recording.getFileName()] (double fraction) {
            header.showStatus ("Analysing " + name + " " + juce::String ((int) (fraction * 100.0)) + "%");
        },
        [this] (const RecordingFitRunner::Outcome& outcome) { finished (outcome); });
}

void RecordingFitController::finished (const RecordingFitRunner::Outcome& outcome)
{
    if (! outcome.ok)
    {
        header.showStatus ("Cannot fit: " + outcome.message);
        return;
    }
    auto& presets = context.presets;
    auto state = outcome.state.createCopy();
    presets.replaceParameterState (state);
    // Named after the file; Save writes it as a user preset of that name.
    presets.setCurrentPresetName (outcome.name.isNotEmpty() ? outcome.name : juce::String ("From recording"));
    processor.notifyPresetLoaded();
    header.showStatus ({});
}
