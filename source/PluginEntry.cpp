// Where the engine meets its editor and the plug-in wrappers: the one file
// that knows both, so that source/engine/ compiles without any editor header.

#include "editor/PluginEditor.h"
#include "engine/InitSound.h"
#include "engine/PluginProcessor.h"

juce::AudioProcessorEditor* VorlinV2AudioProcessor::createEditor()
{
    return new VorlinV2AudioProcessorEditor (*this);
}

// A new instance starts from Init, not from the raw parameter defaults.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new VorlinV2AudioProcessor();
    InitSound::startFromInitSound (*processor);
    return processor;
}
