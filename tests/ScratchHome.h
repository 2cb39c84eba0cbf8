#pragma once

// HOME at a fresh scratch folder for the object's life, so that the preset
// folder and every save land there; the old value comes back afterwards.
// `home` lies one level below `root`, so a test can also put things beside
// it (outside the user's files).

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

// A new, empty folder in the temporary directory, made with mkdtemp: tests
// run in parallel processes, and two looking for a free name could pick the
// same one, one deleting it under the other.
inline juce::File makeScratchFolder (const char* prefix)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    std::string pattern = temp.getChildFile (juce::String (prefix) + "-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (pattern.data()) != nullptr)
        return juce::File (pattern);
    return temp.getNonexistentChildFile (prefix, "", false);
}

class ScratchHome
{
public:
    explicit ScratchHome (const char* prefix = "vorlin-home")
        : root (makeScratchFolder (prefix)),
          home (root.getChildFile ("home"))
    {
        home.createDirectory();
        if (const char* old = std::getenv ("HOME"))
            oldHome = old;
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchHome()
    {
        if (oldHome.has_value())
            setenv ("HOME", oldHome->c_str(), 1);
        else
            unsetenv ("HOME");
        root.deleteRecursively();
    }

    ScratchHome (const ScratchHome&) = delete;
    ScratchHome& operator= (const ScratchHome&) = delete;

    const juce::File root, home;

private:
    std::optional<std::string> oldHome;
};
