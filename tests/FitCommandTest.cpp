// vorlin-fit's refusals: each kind of bad recording gets its own exit status
// and message, and nothing is written (an existing preset stays as it was).

#include "ScratchHome.h"
#include "StruckWav.h"
#include "fit/FitCommand.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
struct Run
{
    int status;
    std::string out, err;
};

Run runFit (juce::StringArray args)
{
    std::ostringstream out, err;
    const int status = runFitCommand (args, out, err, false);
    return { status, out.str(), err.str() };
}
} // namespace

TEST (FitCommand, RefusesBadRecordingsWithTheirOwnStatusAndWritesNothing)
{
    ScratchHome home;
    const auto dir = home.root;
    const auto output = dir.getChildFile ("out.xml");

    const auto text = dir.getChildFile ("notes.wav");
    text.replaceWithText ("these are not samples\n");
    const auto empty = dir.getChildFile ("empty.wav");
    empty.create();
    const auto silent = dir.getChildFile ("silent.wav");
    ASSERT_TRUE (writeStruckWav (silent, 1.0, 0.0));
    const auto shortOne = dir.getChildFile ("short.wav");
    ASSERT_TRUE (writeStruckWav (shortOne, 0.03, 0.5));
    const auto longOne = dir.getChildFile ("long.wav");
    ASSERT_TRUE (writeStruckWav (longOne, 3.0, 0.5));
    const auto folder = dir.getChildFile ("a folder");
    folder.createDirectory();

    struct Case
    {
        juce::File input;
        juce::StringArray extra;
        int status;
        const char* says;
    };
    const Case cases[] = {
        { dir.getChildFile ("missing.wav"), {}, FitExit::unreadable, "cannot be read" },
        { folder, {}, FitExit::unreadable, "cannot be read" },
        { text, {}, FitExit::notAudio, "not an audio file" },
        { empty, {}, FitExit::silent, "empty or silent" },
        { silent, {}, FitExit::silent, "empty or silent" },
        { shortOne, {}, FitExit::tooShort, "shorter than 50 ms" },
        { longOne, { "--max-length", "2" }, FitExit::tooLong, "--max-length" },
    };

    // An existing preset must survive every refusal untouched.
    output.replaceWithText ("keep me");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.getFileName().toStdString());
        juce::StringArray args { c.input.getFullPathName(), "-o", output.getFullPathName() };
        args.addArray (c.extra);
        const auto run = runFit (args);
        EXPECT_EQ (run.status, c.status);
        EXPECT_NE (run.err.find (c.says), std::string::npos) << run.err;
        EXPECT_EQ (output.loadFileAsString(), juce::String ("keep me"));
    }
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "*.tmp*").size(), 0);

    // Raised, the same long file fits.
    const auto run = runFit ({ longOne.getFullPathName(), "-o", output.getFullPathName(), "--max-length", "5", "--note", "A4" });
    EXPECT_EQ (run.status, FitExit::ok) << run.err;
    EXPECT_TRUE (output.loadFileAsString().contains ("b1_f1_res"));
}

TEST (FitCommand, WarnsAboutClippingAndGoesOn)
{
    ScratchHome home;
    const auto input = home.root.getChildFile ("hot.wav");
    ASSERT_TRUE (writeStruckWav (input, 1.0, 4.0, 44100.0, 16));
    const auto output = home.root.getChildFile ("hot.xml");
    const auto run = runFit ({ input.getFullPathName(), "-o", output.getFullPathName(), "--report" });
    EXPECT_EQ (run.status, FitExit::ok) << run.err;
    EXPECT_NE (run.err.find ("clipped"), std::string::npos) << run.err;
    // The report names the note it found and how the fit measures.
    EXPECT_NE (run.out.find ("note A4 (69), estimated"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("band distance"), std::string::npos);
    auto xml = juce::parseXML (output);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("PARAMETERS"));
}

TEST (FitCommand, CommandLineMistakesAreUsageErrors)
{
    for (const auto& args : std::vector<juce::StringArray> {
             {}, { "a.wav" }, { "-o", "x.xml" }, { "a.wav", "-o" }, { "a.wav", "-o", "x.xml", "--note", "H2" },
             { "a.wav", "-o", "x.xml", "--max-length", "-3" }, { "a.wav", "b.wav", "-o", "x.xml" },
             { "a.wav", "-o", "x.xml", "--bogus" } })
        EXPECT_EQ (runFit (args).status, FitExit::usage) << args.joinIntoString (" ");
}
