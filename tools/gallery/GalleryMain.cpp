// vorlin-gallery FOLDER: writes every control style in each of the three
// themes at scale 1 and 2 as PNG files into FOLDER (created if missing),
// for a person to look at. Needs no display: the sheets paint into images.

#include "GallerySheet.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2 || juce::String (argv[1]).startsWith ("-"))
    {
        std::cerr << "usage: vorlin-gallery FOLDER\n"
                     "Writes <theme>@1x.png and <theme>@2x.png for Dark Neon, Studio Light and Slate Contrast.\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const char* theme : { SkinThemes::darkNeon, SkinThemes::studioLight, SkinThemes::slateContrast })
    {
        GallerySheet sheet (theme);
        for (const int scale : { 1, 2 })
        {
            const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, (float) scale);
            const auto file = folder.getChildFile (juce::String (theme).toLowerCase().replace (" ", "-") + "@" + juce::String (scale) + "x.png");
            juce::MemoryOutputStream png;
            juce::PNGImageFormat format;
            if (! format.writeImageToStream (image, png) || ! file.replaceWithData (png.getData(), png.getDataSize()))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                return 1;
            }
            std::cout << file.getFullPathName() << "\n";
        }
    }
    return 0;
}
