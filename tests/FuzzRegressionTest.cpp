// Replays every kept fuzz input (tests/fuzz/corpus/<target> and
// tests/fuzz/regressions/<target>) through the fuzz targets' own harness, so
// that a fault once found stays covered in the ordinary build too.

#include "FuzzHarness.h"
#include "ParserHarness.h"

#include <gtest/gtest.h>

namespace vorlinfuzz
{
// Test names and messages show the target by name.
void PrintTo (const NamedTarget& target, std::ostream* out) { *out << target.name; }
void PrintTo (const ParserTarget& target, std::ostream* out) { *out << target.name; }
} // namespace vorlinfuzz

namespace
{
template <typename Run>
void replayKeptInputs (const char* targetName, Run run)
{
    const ScratchHome home { "vorlin-fuzz-home" };
    const juce::File fuzzFolder (VORLIN_FUZZ_DIR);

    int replayed = 0;
    for (const auto* kind : { "corpus", "regressions" })
    {
        const auto folder = fuzzFolder.getChildFile (kind).getChildFile (targetName);
        auto files = folder.findChildFiles (juce::File::findFiles, false);
        files.sort();
        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
            EXPECT_EQ (run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), "")
                << file.getRelativePathFrom (fuzzFolder);
            ++replayed;
        }
    }
    EXPECT_GT (replayed, 0) << "no seed inputs for " << targetName;
}

template <typename Target>
std::string testName (const testing::TestParamInfo<Target>& info)
{
    std::string name (info.param.name);
    name.erase (std::remove (name.begin(), name.end(), '-'), name.end());
    return name;
}

class FuzzReplay : public ::testing::TestWithParam<vorlinfuzz::NamedTarget>
{
};

TEST_P (FuzzReplay, KeptInputsBehave)
{
    replayKeptInputs (GetParam().name, GetParam().run);
}

INSTANTIATE_TEST_SUITE_P (Targets, FuzzReplay, ::testing::ValuesIn (vorlinfuzz::targets), testName<vorlinfuzz::NamedTarget>);

class ParserFuzzReplay : public ::testing::TestWithParam<vorlinfuzz::ParserTarget>
{
};

TEST_P (ParserFuzzReplay, KeptInputsBehave)
{
    replayKeptInputs (GetParam().name, GetParam().run);
}

INSTANTIATE_TEST_SUITE_P (Targets, ParserFuzzReplay, ::testing::ValuesIn (vorlinfuzz::parserTargets), testName<vorlinfuzz::ParserTarget>);
} // namespace
