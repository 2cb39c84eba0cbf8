// Replays the kept skin fuzz inputs (tests/fuzz/corpus/skin and
// tests/fuzz/regressions/skin) through the fuzz target's own checks, each
// also as the user's skin file, so a fault once found stays covered in the
// ordinary build.

#include "ScratchHome.h"
#include "SkinFuzzHarness.h"

#include <gtest/gtest.h>

TEST (SkinFuzzReplay, KeptInputsBehave)
{
    const ScratchHome home { "vorlin-skin-fuzz-home" };
    std::optional<std::string> xdg;
    if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
        xdg = old;
    unsetenv ("XDG_CONFIG_HOME");

    const juce::File fuzzFolder (VORLIN_FUZZ_DIR);
    int replayed = 0;
    for (const auto* kind : { "corpus", "regressions" })
    {
        auto files = fuzzFolder.getChildFile (kind).getChildFile ("skin").findChildFiles (juce::File::findFiles, false);
        files.sort();
        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes) || file.getSize() == 0) << file.getFullPathName();
            EXPECT_EQ (vorlinfuzz::fuzzSkinAsFile (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), "")
                << file.getRelativePathFrom (fuzzFolder);
            ++replayed;
        }
    }
    EXPECT_GT (replayed, 0) << "no seed inputs for skin";

    if (xdg)
        setenv ("XDG_CONFIG_HOME", xdg->c_str(), 1);
}
