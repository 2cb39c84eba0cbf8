#include "editor/AboutTitle.h"

#include "update/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

AboutTitle::AboutTitle()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::String AboutTitle::aboutText()
{
    return "Vorlin V2 " + UpdateChecker::runningVersion() + " by Halvoric Audio\n\n"
           "A polyphonic resonator synthesizer.";
}

void AboutTitle::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasClicked() && ! e.mods.isPopupMenu())
        showAbout();
}

void AboutTitle::showAbout()
{
    // Over the whole editor, centred on it.
    juce::Component* parent = findParentComponentOfClass<juce::AudioProcessorEditor>();
    dialog.open (parent, "About Vorlin V2", aboutText(), { { "OK", 1 } }, nullptr);
}
