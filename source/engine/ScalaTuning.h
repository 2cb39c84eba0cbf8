#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Scala tuning files read into plain values: a scale (.scl) and a keyboard
// mapping (.kbm). A file that breaks the format gives a message naming its
// line ("line 7: expected a ratio or cents value, got 'abc'") and no value.
// Plain C++: no framework, nothing thrown.
namespace Scala
{
struct Scale
{
    std::string description;
    // Degrees 1..n in cents above degree 0 (the implicit 1/1). The last is
    // the period the scale repeats at, whatever interval it is (2/1, 3/1,
    // 1902 cents). No degrees: 1/1 alone.
    std::vector<double> cents;

    int size() const noexcept { return (int) cents.size(); }
    // Any degree, negative ones included, in cents above degree 0.
    double centsOfDegree (long long degree) const noexcept;
};

struct KeyboardMapping
{
    // Keys per repeat of the pattern; 0: linear, key k plays degree
    // k - middleNote.
    int mapSize = 0;
    // Keys outside first..last are not retuned: they keep equal temperament.
    int firstNote = 0;
    int lastNote = 127;
    int middleNote = 60;   // plays the pattern's first entry
    int referenceNote = 60;
    double referenceFrequency = 261.6255653005986; // middle C at A = 440 Hz
    // Degrees the pattern moves per repeat; 0: the scale's size (its period).
    int formalOctave = 0;
    // mapSize entries: a scale degree, or nothing for an unmapped key. A
    // file may list fewer; the rest are unmapped.
    std::vector<std::optional<int>> keys;

    bool isMapped (int key) const noexcept;
    // The degree key plays in a scale of scaleSize notes; nothing when the
    // key is unmapped.
    std::optional<long long> degreeOf (int key, int scaleSize) const noexcept;
};

// What a scale without a mapping file uses, as Scala itself does: degree 0
// on middle C (60) at its equal-tempered pitch for A = 440 Hz, linear.
KeyboardMapping standardMapping();

template <typename Value>
struct Parsed
{
    std::optional<Value> value;
    std::string error; // "line N: ..." when value is empty

    bool ok() const noexcept { return value.has_value(); }
};

// Limits far beyond any real file: the format sets none.
constexpr int maxScaleNotes = 65536;
constexpr int maxMapSize = 65536;

Parsed<Scale> parseScale (std::string_view text);
Parsed<KeyboardMapping> parseMapping (std::string_view text);
} // namespace Scala
