#include "engine/ScalaTuning.h"
#include "engine/TuningTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
double ratioCents (double r) { return 1200.0 * std::log2 (r); }

struct ScaleCase
{
    const char* what;
    const char* text;
    std::string description;
    std::vector<double> cents;
};

struct BadCase
{
    const char* what;
    const char* text;
    const char* error; // the whole message
};
} // namespace

TEST (ScalaScale, ReadsCommentsCentsRatiosAndPeriods)
{
    const ScaleCase cases[] = {
        { "comments anywhere, cents and ratios, remarks after values",
          "! meantone.scl\n!\nQuarter-comma meantone (part)\n 3\n!\n 193.157 cents\n! a comment between pitches\n 5/4 major third\n 2/1\n",
          "Quarter-comma meantone (part)", { 193.157, ratioCents (1.25), 1200.0 } },
        { "an integer is a ratio over 1; CR LF lines",
          "Integers\r\n2\r\n3\r\n4\r\n", "Integers", { ratioCents (3.0), 2400.0 } },
        { "empty description line; lone CR line ends", "!\r\r 1\r 100.0\r", "", { 100.0 } },
        { "no 2/1: Bohlen-Pierce repeats at 3/1",
          "Bohlen-Pierce (first steps)\n4\n27/25\n25/21\n9/7\n3/1\n", "Bohlen-Pierce (first steps)",
          { ratioCents (27.0 / 25.0), ratioCents (25.0 / 21.0), ratioCents (9.0 / 7.0), ratioCents (3.0) } },
        { "a period in cents that is no octave", "Thirteen of a tritave\n2\n146.3\n1902.0\n", "Thirteen of a tritave",
          { 146.3, 1902.0 } },
        { "count 0: only 1/1", "Unison\n0\n", "Unison", {} },
        { "decimals with a sign or without a leading digit", "Signs\n3\n-5.5\n+.5\n7.\n", "Signs", { -5.5, 0.5, 7.0 } },
        { "lines after the last pitch are not read", "Short\n1\n2/1\nnot a pitch\n", "Short", { 1200.0 } },
        { "blank lines between values; UTF-8 mark at the start", "\xEF\xBB\xBF" "Marked\n\n1\n\n 3/2\n", "Marked", { ratioCents (1.5) } },
        { "numbers past 64 bits (3^41 / 2^64)", "Big\n1\n36472996377170786403/18446744073709551616\n", "Big",
          { ratioCents (36472996377170786403.0 / 18446744073709551616.0) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto parsed = Scala::parseScale (c.text);
        ASSERT_TRUE (parsed.ok()) << parsed.error;
        EXPECT_EQ (parsed.value->description, c.description);
        ASSERT_EQ (parsed.value->cents.size(), c.cents.size());
        for (size_t i = 0; i < c.cents.size(); ++i)
            EXPECT_NEAR (parsed.value->cents[i], c.cents[i], 1e-9) << "degree " << i + 1;
    }
}

TEST (ScalaScale, BrokenFilesNameTheLine)
{
    const BadCase cases[] = {
        { "a word for a pitch", "Bad\n3\n100.0\n200.0\n! comment\nabc\n",
          "line 6: expected a ratio or cents value, got 'abc'" },
        { "a negative ratio", "Bad\n1\n-3/2\n", "line 3: a ratio must be positive, got '-3/2'" },
        { "a zero denominator", "Bad\n1\n3/0\n", "line 3: the ratio '3/0' has a zero denominator" },
        { "a zero ratio", "Bad\n1\n0\n", "line 3: the ratio '0' is zero, which is no pitch" },
        { "two slashes", "Bad\n1\n3/2/1\n", "line 3: expected a ratio or cents value, got '3/2/1'" },
        { "two points", "Bad\n1\n1.2.3\n", "line 3: expected a ratio or cents value, got '1.2.3'" },
        { "an exponent", "Bad\n1\n1.2e3\n", "line 3: expected a ratio or cents value, got '1.2e3'" },
        { "value glued to text", "Bad\n1\n3/2x\n", "line 3: expected a ratio or cents value, got '3/2x'" },
        { "a count that is no number", "Bad\n!\ntwelve\n", "line 3: expected the number of notes, got 'twelve'" },
        { "a negative count", "Bad\n-1\n", "line 2: expected the number of notes, got '-1'" },
        { "too many notes", "Bad\n999999\n", "line 2: a scale of 999999 notes is more than the 65536 this instrument takes" },
        { "fewer pitches than announced", "Bad\n3\n100.0\n200.0\n", "line 4: the file ends after 2 of the 3 pitches it announces" },
        { "no count", "! only a comment\nA description\n", "line 2: the file ends before the number of notes" },
        { "nothing", "", "line 1: the file is empty" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto parsed = Scala::parseScale (c.text);
        EXPECT_FALSE (parsed.ok());
        EXPECT_EQ (parsed.error, c.error);
    }
}

TEST (ScalaScale, DegreesRepeatAtTheLastPitch)
{
    Scala::Scale bp;
    bp.cents = { 100.0, 300.0, 1902.0 };
    EXPECT_DOUBLE_EQ (bp.centsOfDegree (0), 0.0);
    EXPECT_DOUBLE_EQ (bp.centsOfDegree (2), 300.0);
    EXPECT_DOUBLE_EQ (bp.centsOfDegree (3), 1902.0);
    EXPECT_DOUBLE_EQ (bp.centsOfDegree (4), 2002.0);
    EXPECT_DOUBLE_EQ (bp.centsOfDegree (-1), 300.0 - 1902.0);
    EXPECT_DOUBLE_EQ (bp.centsOfDegree (-3), -1902.0);
    EXPECT_DOUBLE_EQ (bp.centsOfDegree (-5), 100.0 - 2 * 1902.0);

    const Scala::Scale unison;
    EXPECT_DOUBLE_EQ (unison.centsOfDegree (5), 0.0);
    EXPECT_DOUBLE_EQ (unison.centsOfDegree (-7), 0.0);
}

//==============================================================================
namespace
{
std::string kbm (const std::string& header, const std::string& entries)
{
    return "! test mapping\n" + header + entries;
}
} // namespace

TEST (ScalaMapping, ReadsHeaderAndEntries)
{
    // White keys only: 7 degrees on 12 keys, x on the black ones, A = 432.
    const auto parsed = Scala::parseMapping (kbm ("12\n0\n127\n60\n69\n432.0\n7\n! mapping\n",
                                                  "0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n"));
    ASSERT_TRUE (parsed.ok()) << parsed.error;
    const auto& m = *parsed.value;
    EXPECT_EQ (m.mapSize, 12);
    EXPECT_EQ (m.firstNote, 0);
    EXPECT_EQ (m.lastNote, 127);
    EXPECT_EQ (m.middleNote, 60);
    EXPECT_EQ (m.referenceNote, 69);
    EXPECT_DOUBLE_EQ (m.referenceFrequency, 432.0);
    EXPECT_EQ (m.formalOctave, 7);
    ASSERT_EQ (m.keys.size(), 12u);

    struct KeyCase { int key; std::optional<long long> degree; };
    const KeyCase keys[] = { { 60, 0 }, { 61, std::nullopt }, { 62, 1 }, { 69, 5 }, { 71, 6 }, { 72, 7 },
                             { 73, std::nullopt }, { 59, 6 - 7 }, { 48, -7 }, { 0, -35 }, { 127, 7 * 5 + 4 } };
    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.key);
        EXPECT_EQ (m.isMapped (k.key), k.degree.has_value());
        EXPECT_EQ (m.degreeOf (k.key, 7), k.degree);
    }
}

TEST (ScalaMapping, ShortListsLinearMapsAndFormalOctaveZero)
{
    // Three entries of a map of five: keys 3 and 4 of each repeat are unmapped.
    const auto shortList = Scala::parseMapping (kbm ("5\n0\n127\n60\n60\n261.6\n0\n", "0\n2\n4\n"));
    ASSERT_TRUE (shortList.ok()) << shortList.error;
    EXPECT_EQ (shortList.value->keys.size(), 3u);
    EXPECT_TRUE (shortList.value->isMapped (62));
    EXPECT_FALSE (shortList.value->isMapped (63));
    EXPECT_FALSE (shortList.value->isMapped (64));
    EXPECT_FALSE (shortList.value->isMapped (59));
    // Formal octave 0: the pattern moves by the scale's size.
    EXPECT_EQ (shortList.value->degreeOf (65, 9), 9);
    EXPECT_EQ (shortList.value->degreeOf (57, 9), 4 - 9);

    // Size 0: every key, degree = key - middle; entries and octave unread.
    const auto linear = Scala::parseMapping (kbm ("0\n0\n127\n62\n69\n440\n0\n", ""));
    ASSERT_TRUE (linear.ok()) << linear.error;
    EXPECT_DOUBLE_EQ (linear.value->referenceFrequency, 440.0);
    for (int key : { 0, 61, 62, 100, 127 })
    {
        EXPECT_TRUE (linear.value->isMapped (key));
        EXPECT_EQ (linear.value->degreeOf (key, 19), key - 62);
    }

    // Entries past the map size are not read, broken or not.
    const auto extra = Scala::parseMapping (kbm ("1\n0\n127\n60\n60\n261.6\n1\n", "0\nnonsense\n"));
    ASSERT_TRUE (extra.ok()) << extra.error;
    EXPECT_EQ (extra.value->keys.size(), 1u);
}

TEST (ScalaMapping, BrokenFilesNameTheLine)
{
    // Line 1 is the comment kbm() puts first.
    const BadCase cases[] = {
        { "a word for the map size", "twelve\n", "line 2: expected the map size (a whole number), got 'twelve'" },
        { "a note above 127", "12\n0\n128\n", "line 4: the last note to retune must be a MIDI note from 0 to 127, got '128'" },
        { "last below first", "12\n60\n59\n", "line 4: the last note to retune (59) is below the first (60)" },
        { "a frequency that is a word", "0\n0\n127\n60\n69\nA440\n", "line 7: expected the reference frequency in Hz, got 'A440'" },
        { "a zero frequency", "0\n0\n127\n60\n69\n0.0\n", "line 7: the reference frequency must be above 0 Hz, got '0.0'" },
        { "a negative octave degree", "0\n0\n127\n60\n69\n440\n-1\n", "line 8: the scale degree of the formal octave must be 0 or more, got '-1'" },
        { "a bad entry", "3\n0\n127\n60\n60\n261.6\n3\n0\ny\n", "line 10: expected a scale degree or 'x', got 'y'" },
        { "a header cut short", "12\n0\n127\n", "line 4: the file ends before the middle note" },
        { "the reference on an x key", "12\n0\n127\n60\n61\n440\n12\n0\nx\n",
          "line 6: the reference note 61 falls on an unmapped key, so no scale degree sounds at the reference frequency" },
        { "the reference past a short list", "12\n0\n127\n60\n69\n440\n12\n0\n1\n",
          "line 6: the reference note 69 falls on an unmapped key, so no scale degree sounds at the reference frequency" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto parsed = Scala::parseMapping (kbm (c.text, ""));
        EXPECT_FALSE (parsed.ok());
        EXPECT_EQ (parsed.error, c.error);
    }
    EXPECT_EQ (Scala::parseMapping ("").error, "line 1: the file is empty");
}

//==============================================================================
TEST (TuningTable, StandardIsTheVoicesOwnFormula)
{
    const auto table = TuningTable::standard();
    for (int k = 0; k < TuningTable::numKeys; ++k)
    {
        EXPECT_TRUE (table.isMapped (k));
        EXPECT_EQ (table.frequencyFor (k), 0.0); // the voice computes it, bit for bit as before
        EXPECT_EQ (table.frequency[(size_t) k], 440.0 * std::pow (2.0, (k - 69) / 12.0));
    }
    EXPECT_FALSE (table.isMapped (-1));
    EXPECT_FALSE (table.isMapped (128));
}

TEST (TuningTable, ScaleThroughMappingGivesEachKeyItsPitch)
{
    const auto twelve = Scala::parseScale ("12-TET\n12\n100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n1000.0\n1100.0\n2/1\n");
    ASSERT_TRUE (twelve.ok());

    // A scale of twelve equal steps on the default mapping is equal
    // temperament at A = 440 Hz.
    const auto standard = TuningTable::fromScala (*twelve.value, Scala::standardMapping());
    for (int k = 0; k < TuningTable::numKeys; ++k)
        EXPECT_NEAR (standard.frequencyFor (k), TuningTable::equalTemperament (k), 1e-9 * TuningTable::equalTemperament (k)) << k;

    // 19 equal: degree 0 on 60 at middle C, 19 keys to the octave.
    Scala::Scale nineteen;
    for (int d = 1; d <= 19; ++d)
        nineteen.cents.push_back (1200.0 * d / 19.0);
    const auto t19 = TuningTable::fromScala (nineteen, Scala::standardMapping());
    EXPECT_NEAR (t19.frequencyFor (60), 261.6255653005986, 1e-9);
    EXPECT_NEAR (t19.frequencyFor (79), 2 * 261.6255653005986, 1e-9);
    EXPECT_NEAR (t19.frequencyFor (61), 261.6255653005986 * std::exp2 (1.0 / 19.0), 1e-9);

    // Keys outside the range keep equal temperament; x keys are unmapped.
    const auto white = Scala::parseMapping ("12\n48\n72\n60\n69\n432\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n");
    ASSERT_TRUE (white.ok()) << white.error;
    Scala::Scale just;
    for (double r : { 9.0 / 8, 5.0 / 4, 4.0 / 3, 3.0 / 2, 5.0 / 3, 15.0 / 8, 2.0 })
        just.cents.push_back (ratioCents (r));
    const auto tw = TuningTable::fromScala (just, *white.value);
    EXPECT_NEAR (tw.frequencyFor (69), 432.0, 1e-9);
    EXPECT_NEAR (tw.frequencyFor (60), 432.0 * 3.0 / 5.0, 1e-9);
    EXPECT_NEAR (tw.frequencyFor (72), 432.0 * 6.0 / 5.0, 1e-9);
    EXPECT_NEAR (tw.frequencyFor (48), 432.0 * 3.0 / 10.0, 1e-9);
    EXPECT_FALSE (tw.isMapped (61));
    EXPECT_FALSE (tw.isMapped (70));
    EXPECT_TRUE (tw.isMapped (40));
    EXPECT_DOUBLE_EQ (tw.frequencyFor (40), TuningTable::equalTemperament (40));
    EXPECT_DOUBLE_EQ (tw.frequencyFor (100), TuningTable::equalTemperament (100));
}
