// vorlin-preset-screens FOLDER: the editor's preset header and browser in
// each of the three themes, with user presets named in Japanese and Arabic,
// the current one edited, as PNG files in FOLDER for a person to look at.
// Needs no display. Works in a scratch home: the user's files are untouched.

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <cstdlib>
#include <iostream>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

int main (int argc, char** argv)
{
    if (argc != 2 || juce::String (argv[1]).startsWith ("-"))
    {
        std::cerr << "usage: vorlin-preset-screens FOLDER\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    folder.createDirectory();

    const auto scratch = juce::File::createTempFile ("vorlin-screens");
    const auto home = scratch.getChildFile ("home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    const auto japanese = juce::String::fromUTF8 ("\xe9\x9f\xb3\xe8\x89\xb2/\xe6\x9c\x9d\xe3\x81\xae\xe9\x90\x98");  // 音色/朝の鐘
    const auto arabic = juce::String::fromUTF8 ("\xd8\xa3\xd8\xb5\xd9\x88\xd8\xa7\xd8\xaa/\xd8\xac\xd8\xb1\xd8\xb3 \xd8\xa7\xd9\x84\xd9\x81\xd8\xac\xd8\xb1"); // أصوات/جرس الفجر
    {
        std::unique_ptr<juce::AudioProcessor> maker (createPluginFilter());
        auto& p = static_cast<VorlinV2AudioProcessor&> (*maker);
        p.getPresetManager().savePreset (japanese);
        p.getPresetManager().savePreset (arabic);
    }

    int status = 0;
    for (const juce::String theme : { "Dark Neon", "Studio Light", "Slate Contrast" })
    {
        std::unique_ptr<juce::AudioProcessor> instance (createPluginFilter());
        auto& processor = static_cast<VorlinV2AudioProcessor&> (*instance);
        processor.getPresetManager().loadPreset (japanese);
        auto* shape = processor.apvts.getParameter ("peakShape");
        shape->setValueNotifyingHost (shape->getValue() > 0.5f ? 0.2f : 0.8f); // edited

        VorlinV2AudioProcessorEditor editor (processor);
        editor.getThemeSelector().setText (theme, juce::sendNotificationSync);
        auto& header = editor.getPresetHeader();
        header.refresh();
        header.updateEditedMark();
        // The browser over all presets, the current (Japanese) one in view,
        // the Arabic one beside it at the end of the list.
        header.showBrowser();

        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        const auto file = folder.getChildFile ("presets-" + theme.toLowerCase().replace (" ", "-") + ".png");
        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;
        if (! format.writeImageToStream (image, png) || ! file.replaceWithData (png.getData(), png.getDataSize()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            status = 1;
        }
        else
            std::cout << file.getFullPathName() << "\n";
    }
    scratch.deleteRecursively();
    return status;
}
