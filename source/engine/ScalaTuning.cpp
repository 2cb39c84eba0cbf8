#include "engine/ScalaTuning.h"

#include <charconv>
#include <cmath>

namespace Scala
{
namespace
{
struct Line
{
    int number;
    std::string_view text;
};

// Lines end in LF, CR LF or a lone CR (files from old Macs).
std::vector<Line> splitLines (std::string_view text)
{
    if (text.substr (0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix (3);

    std::vector<Line> lines;
    int number = 1;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back ({ number++, text.substr (start, i - start) });
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back ({ number, text.substr (start) });
    return lines;
}

bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view trim (std::string_view s) noexcept
{
    while (! s.empty() && isSpace (s.front()))
        s.remove_prefix (1);
    while (! s.empty() && isSpace (s.back()))
        s.remove_suffix (1);
    return s;
}

// The value of a line: its first word. Text after it is a remark.
std::string_view firstWord (std::string_view line) noexcept
{
    line = trim (line);
    size_t end = 0;
    while (end < line.size() && ! isSpace (line[end]))
        ++end;
    return line.substr (0, end);
}

bool isComment (std::string_view line) noexcept { return ! line.empty() && line.front() == '!'; }

std::string quoted (std::string_view word)
{
    constexpr size_t longest = 40;
    return "'" + std::string (word.substr (0, longest)) + (word.size() > longest ? "...'" : "'");
}

std::string at (int line, const std::string& message) { return "line " + std::to_string (line) + ": " + message; }

bool allDigits (std::string_view s) noexcept
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A run of digits as a double: ratios may exceed any integer type
// (Pythagorean ratios reach 3^40), and only their logarithm is wanted.
double digitsValue (std::string_view digits) noexcept
{
    double value = 0.0;
    std::from_chars (digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    return value;
}

// [+-]digits, at most nine of them.
std::optional<long long> wholeNumber (std::string_view s) noexcept
{
    bool negative = false;
    if (! s.empty() && (s.front() == '+' || s.front() == '-'))
    {
        negative = s.front() == '-';
        s.remove_prefix (1);
    }
    if (! allDigits (s) || s.size() > 9)
        return std::nullopt;
    long long value = 0;
    for (char c : s)
        value = value * 10 + (c - '0');
    return negative ? -value : value;
}

// [+-] digits with at most one '.', at least one digit; no exponent.
std::optional<double> decimalNumber (std::string_view s) noexcept
{
    bool negative = false;
    if (! s.empty() && (s.front() == '+' || s.front() == '-'))
    {
        negative = s.front() == '-';
        s.remove_prefix (1);
    }
    int digits = 0, points = 0;
    for (char c : s)
    {
        if (c == '.')
            ++points;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;

    double value = 0.0;
    const auto [end, error] = std::from_chars (s.data(), s.data() + s.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != s.data() + s.size() || ! std::isfinite (value))
        return std::nullopt;
    return negative ? -value : value;
}

long long floorDiv (long long a, long long b) noexcept
{
    const long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// One pitch of a scale in cents, or the reason it is none.
std::optional<double> pitchCents (std::string_view word, std::string& why)
{
    const auto notAPitch = [&] { why = "expected a ratio or cents value, got " + quoted (word); };

    // A '.' makes a cents value, whatever else the word holds.
    if (word.find ('.') != std::string_view::npos)
    {
        const auto cents = decimalNumber (word);
        if (! cents)
            notAPitch();
        return cents;
    }

    const auto slash = word.find ('/');
    const auto numerator = word.substr (0, slash);
    const auto denominator = slash == std::string_view::npos ? std::string_view ("1") : word.substr (slash + 1);

    if (numerator.substr (0, 1) == "-" || denominator.substr (0, 1) == "-")
    {
        why = "a ratio must be positive, got " + quoted (word);
        return std::nullopt;
    }
    if (! allDigits (numerator) || ! allDigits (denominator))
    {
        notAPitch();
        return std::nullopt;
    }

    const double n = digitsValue (numerator), d = digitsValue (denominator);
    if (d == 0.0)
    {
        why = "the ratio " + quoted (word) + " has a zero denominator";
        return std::nullopt;
    }
    if (n == 0.0)
    {
        why = "the ratio " + quoted (word) + " is zero, which is no pitch";
        return std::nullopt;
    }
    if (! std::isfinite (n) || ! std::isfinite (d))
    {
        why = "the ratio " + quoted (word) + " is too large";
        return std::nullopt;
    }
    return 1200.0 * (std::log2 (n) - std::log2 (d));
}
} // namespace

//==============================================================================
double Scale::centsOfDegree (long long degree) const noexcept
{
    const long long n = (long long) cents.size();
    if (n == 0)
        return 0.0;
    const long long period = floorDiv (degree, n);
    const long long step = degree - period * n;
    return (step == 0 ? 0.0 : cents[(size_t) (step - 1)]) + (double) period * cents.back();
}

bool KeyboardMapping::isMapped (int key) const noexcept
{
    if (mapSize <= 0)
        return true;
    const long long offset = (long long) key - middleNote;
    const long long entry = offset - floorDiv (offset, mapSize) * mapSize;
    return entry < (long long) keys.size() && keys[(size_t) entry].has_value();
}

std::optional<long long> KeyboardMapping::degreeOf (int key, int scaleSize) const noexcept
{
    const long long offset = (long long) key - middleNote;
    if (mapSize <= 0)
        return offset;
    if (! isMapped (key))
        return std::nullopt;
    const long long repeat = floorDiv (offset, mapSize);
    const long long entry = offset - repeat * mapSize;
    const long long octave = formalOctave > 0 ? formalOctave : scaleSize;
    return *keys[(size_t) entry] + repeat * octave;
}

KeyboardMapping standardMapping() { return {}; }

//==============================================================================
Parsed<Scale> parseScale (std::string_view text)
{
    Parsed<Scale> result;
    Scale scale;
    const auto lines = splitLines (text);

    enum class Expect { description, count, pitches };
    auto expect = Expect::description;
    long long count = 0;

    for (const auto& line : lines)
    {
        if (isComment (line.text))
            continue;

        // The description may be empty; only after it do blank lines pass.
        if (expect == Expect::description)
        {
            scale.description = std::string (trim (line.text));
            expect = Expect::count;
            continue;
        }

        const auto word = firstWord (line.text);
        if (word.empty())
            continue;

        if (expect == Expect::count)
        {
            if (! allDigits (word))
            {
                result.error = at (line.number, "expected the number of notes, got " + quoted (word));
                return result;
            }
            const auto n = wholeNumber (word);
            if (! n || *n > maxScaleNotes)
            {
                result.error = at (line.number, "a scale of " + std::string (word) + " notes is more than the "
                                                    + std::to_string (maxScaleNotes) + " this instrument takes");
                return result;
            }
            count = *n;
            expect = Expect::pitches;
            if (count == 0)
                break;
            scale.cents.reserve ((size_t) count);
            continue;
        }

        std::string why;
        const auto cents = pitchCents (word, why);
        if (! cents)
        {
            result.error = at (line.number, why);
            return result;
        }
        scale.cents.push_back (*cents);
        if ((long long) scale.cents.size() == count)
            break; // anything after the last pitch is not the scale's
    }

    const int last = lines.empty() ? 1 : lines.back().number;
    if (expect == Expect::description || expect == Expect::count)
    {
        result.error = at (last, lines.empty() ? std::string ("the file is empty")
                                               : std::string ("the file ends before the number of notes"));
        return result;
    }
    if ((long long) scale.cents.size() < count)
    {
        result.error = at (last, "the file ends after " + std::to_string (scale.cents.size()) + " of the "
                                     + std::to_string (count) + " pitches it announces");
        return result;
    }

    result.value = std::move (scale);
    return result;
}

Parsed<KeyboardMapping> parseMapping (std::string_view text)
{
    Parsed<KeyboardMapping> result;
    KeyboardMapping map;
    const auto lines = splitLines (text);

    static constexpr const char* fields[] = { "the map size",
                                              "the first note to retune",
                                              "the last note to retune",
                                              "the middle note",
                                              "the reference note",
                                              "the reference frequency",
                                              "the scale degree of the formal octave" };
    constexpr int numFields = 7;
    int field = 0;
    int referenceLine = 0;

    for (const auto& line : lines)
    {
        if (isComment (line.text))
            continue;
        const auto word = firstWord (line.text);
        if (word.empty())
            continue;

        const auto fail = [&] (const std::string& message)
        {
            result.error = at (line.number, message);
            return result;
        };

        if (field < numFields)
        {
            const std::string what = fields[field];
            if (field == 5)
            {
                // A frequency may be written with or without a decimal point.
                const auto hz = decimalNumber (word);
                if (! hz)
                    return fail ("expected " + what + " in Hz, got " + quoted (word));
                if (! (*hz > 0.0))
                    return fail (what + " must be above 0 Hz, got " + quoted (word));
                map.referenceFrequency = *hz;
                ++field;
                continue;
            }

            const auto n = wholeNumber (word);
            if (! n)
                return fail ("expected " + what + " (a whole number), got " + quoted (word));
            const auto value = (int) *n;
            switch (field)
            {
                case 0:
                    if (value < 0 || value > maxMapSize)
                        return fail (what + " must be 0 to " + std::to_string (maxMapSize) + ", got " + quoted (word));
                    map.mapSize = value;
                    break;
                case 6:
                    if (value < 0)
                        return fail (what + " must be 0 or more, got " + quoted (word));
                    map.formalOctave = value;
                    break;
                default:
                    if (value < 0 || value > 127)
                        return fail (what + " must be a MIDI note from 0 to 127, got " + quoted (word));
                    if (field == 1)
                        map.firstNote = value;
                    else if (field == 2)
                    {
                        if (value < map.firstNote)
                            return fail (what + " (" + std::to_string (value) + ") is below the first ("
                                         + std::to_string (map.firstNote) + ")");
                        map.lastNote = value;
                    }
                    else if (field == 3)
                        map.middleNote = value;
                    else
                    {
                        map.referenceNote = value;
                        referenceLine = line.number;
                    }
                    break;
            }
            ++field;
            continue;
        }

        if ((int) map.keys.size() >= map.mapSize)
            break; // entries past the map size are not the mapping's

        if (word == "x" || word == "X")
        {
            map.keys.emplace_back();
            continue;
        }
        const auto degree = wholeNumber (word);
        if (! degree || std::abs (*degree) > 1000000)
            return fail ("expected a scale degree or 'x', got " + quoted (word));
        map.keys.emplace_back ((int) *degree);
    }

    if (field < numFields)
    {
        const int last = lines.empty() ? 1 : lines.back().number;
        result.error = at (last, lines.empty() ? std::string ("the file is empty")
                                               : "the file ends before " + std::string (fields[field]));
        return result;
    }

    // The reference pitch belongs to a scale degree: an unmapped reference
    // key leaves the whole keyboard without one.
    if (! map.isMapped (map.referenceNote))
    {
        result.error = at (referenceLine, "the reference note " + std::to_string (map.referenceNote)
                                              + " falls on an unmapped key, so no scale degree sounds at the reference frequency");
        return result;
    }

    result.value = std::move (map);
    return result;
}
} // namespace Scala
