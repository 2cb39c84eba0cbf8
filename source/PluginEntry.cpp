// Where the engine meets its editor and the plug-in wrappers: the one file
// that knows both, so that source/engine/ compiles without any editor header.

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

juce::AudioProcessorEditor* VorlinV2AudioProcessor::createEditor()
{
    return new VorlinV2AudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorlinV2AudioProcessor();
}
