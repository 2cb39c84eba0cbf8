#include "engine/ParameterText.h"

#include "engine/Parameters.h"

#include <cmath>
#include <limits>
#include <string>

namespace Params
{
namespace
{
    // `value` rounded to `decimals` places, as text with exactly that many
    // (no "-0.0": a value that rounds to zero is zero).
    juce::String fixed (double value, int decimals)
    {
        const double scale = std::pow (10.0, decimals);
        double rounded = std::round (value * scale) / scale;
        if (rounded == 0.0)
            rounded = 0.0;
        if (decimals <= 0)
            return juce::String ((juce::int64) std::llround (rounded));
        return juce::String (rounded, decimals);
    }

    bool roundsBelow (double magnitude, int decimals, double limit)
    {
        const double scale = std::pow (10.0, decimals);
        return std::round (magnitude * scale) / scale < limit;
    }

    // About three significant digits. The bracket is chosen on the rounded
    // value, so that the text read back lands in the same bracket.
    int decimalsFor (double value, int belowOne)
    {
        const double a = std::abs (value);
        if (roundsBelow (a, belowOne, 1.0)) return belowOne;
        if (roundsBelow (a, 2, 10.0)) return 2;
        if (roundsBelow (a, 1, 100.0)) return 1;
        return 0;
    }

    juce::String withSign (double value, int decimals)
    {
        const auto text = fixed (value, decimals);
        return text.getDoubleValue() > 0.0 ? "+" + text : text;
    }

    //==========================================================================
    // Reading.

    struct Scanned
    {
        double value = 0.0;
        int start = 0, end = 0;   // in characters
    };

    bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }
    bool isMinus (juce::juce_wchar c) { return c == '-' || c == 0x2212; }

    // The first decimal number in the text from `from` on: optional sign,
    // digits with an optional point, an optional exponent. Read by JUCE's
    // own parser, which ignores the process locale.
    std::optional<Scanned> scanNumber (const std::u32string& s, int from = 0)
    {
        const int n = (int) s.size();
        auto digitAt = [&] (int i) { return i < n && isDigit ((juce::juce_wchar) s[(size_t) i]); };

        for (int i = from; i < n; ++i)
        {
            int p = i;
            bool negative = false;
            if (isMinus ((juce::juce_wchar) s[(size_t) p]) || s[(size_t) p] == '+')
            {
                negative = isMinus ((juce::juce_wchar) s[(size_t) p]);
                ++p;
            }
            const bool startsNumber = digitAt (p) || (p < n && s[(size_t) p] == '.' && digitAt (p + 1));
            if (! startsNumber)
                continue;

            std::string ascii (negative ? "-" : "");
            while (digitAt (p))
                ascii += (char) s[(size_t) p++];
            if (p < n && s[(size_t) p] == '.')
            {
                ascii += '.';
                ++p;
                while (digitAt (p))
                    ascii += (char) s[(size_t) p++];
            }
            if (p < n && (s[(size_t) p] == 'e' || s[(size_t) p] == 'E'))
            {
                int q = p + 1;
                std::string exponent ("e");
                if (q < n && (s[(size_t) q] == '+' || isMinus ((juce::juce_wchar) s[(size_t) q])))
                    exponent += isMinus ((juce::juce_wchar) s[(size_t) q++]) ? "-" : "+";
                if (digitAt (q))
                {
                    while (digitAt (q))
                        exponent += (char) s[(size_t) q++];
                    ascii += exponent;
                    p = q;
                }
            }
            const double value = juce::String (ascii).getDoubleValue();
            if (! std::isfinite (value))
                return std::nullopt;
            return Scanned { value, i, p };
        }
        return std::nullopt;
    }

    std::u32string toU32 (const juce::String& text)
    {
        std::u32string result;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            result += (char32_t) p.getAndAdvance();
        return result;
    }

    juce::String fromU32 (const std::u32string& s, int start, int end)
    {
        juce::String result;
        for (int i = start; i < end && i < (int) s.size(); ++i)
            result += juce::String::charToString ((juce::juce_wchar) s[(size_t) i]);
        return result;
    }

    struct Reading
    {
        double value;
        juce::String before, after;   // lower case, trimmed
    };

    std::optional<Reading> readNumber (const juce::String& text)
    {
        const auto s = toU32 (text);
        const auto number = scanNumber (s);
        if (! number)
            return std::nullopt;
        return Reading { number->value,
                         fromU32 (s, 0, number->start).trim().toLowerCase(),
                         fromU32 (s, number->end, (int) s.size()).trim().toLowerCase() };
    }

    // "-inf", "−∞" and the like, for the decibel units.
    std::optional<double> readInfinity (const juce::String& text)
    {
        const auto lower = text.trim().toLowerCase();
        const bool inf = lower.contains ("inf") || lower.containsChar ((juce::juce_wchar) 0x221e);
        if (! inf)
            return std::nullopt;
        const bool negative = lower.containsChar ('-') || lower.containsChar ((juce::juce_wchar) 0x2212);
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }

    std::optional<float> readPan (const juce::String& text)
    {
        const auto lower = text.trim().toLowerCase();
        for (const char* centre : { "c", "center", "centre", "mid", "middle" })
            if (lower == centre)
                return 0.0f;

        const auto r = readNumber (text);
        if (! r)
            return std::nullopt;
        const auto words = r->before + " " + r->after;
        const bool left = words.containsChar ('l'), right = words.containsChar ('r');
        if (left && right)
            return std::nullopt;
        const double percent = left ? -std::abs (r->value) : right ? std::abs (r->value) : r->value;
        return (float) (percent / 100.0);
    }

    std::optional<float> readFilterRoute (const juce::String& text)
    {
        auto lower = text.trim().toLowerCase();
        if (lower == "both" || lower == "equal" || lower == "f1 = f2" || lower == "f1=f2")
            return 0.0f;

        // The filter names hold digits of their own: mark them, then read the
        // shares. "F1 75 / F2 25", "75 / 25", "F2 100", or a signed percent.
        const auto s = toU32 (lower);
        std::u32string cleaned;
        int firstNamed = 0;   // 1 or 2: which filter the text names first
        for (size_t i = 0; i < s.size(); ++i)
        {
            if (s[i] == 'f' && i + 1 < s.size() && (s[i + 1] == '1' || s[i + 1] == '2')
                && (i + 2 >= s.size() || ! isDigit ((juce::juce_wchar) s[i + 2])))
            {
                if (firstNamed == 0)
                    firstNamed = s[i + 1] == '1' ? 1 : 2;
                cleaned += U"  ";
                ++i;
                continue;
            }
            cleaned += s[i];
        }

        const auto first = scanNumber (cleaned);
        if (! first)
            return std::nullopt;
        const auto second = scanNumber (cleaned, first->end);
        if (second)
        {
            // Shares of filter 1 and filter 2, in the order the text names them.
            double one = first->value, two = second->value;
            if (firstNamed == 2)
                std::swap (one, two);
            if (one < 0.0 || two < 0.0 || one + two <= 0.0)
                return std::nullopt;
            return (float) ((two - one) / (one + two));
        }
        if (firstNamed == 1)
            return (float) (1.0 - 2.0 * first->value / 100.0);
        if (firstNamed == 2)
            return (float) (2.0 * first->value / 100.0 - 1.0);
        return (float) (first->value / 100.0);
    }

    // A time in the stated unit: "s" means seconds, anything else ("ms", or
    // no unit) milliseconds.
    double readMilliseconds (const Reading& r)
    {
        const bool seconds = r.after.startsWith ("s") || r.after.startsWith ("sec");
        return seconds ? r.value * 1000.0 : r.value;
    }
} // namespace

juce::String valueToText (Unit unit, float v)
{
    const double value = v;
    switch (unit)
    {
        case Unit::hertz:          return fixed (value, decimalsFor (value, 3)) + " Hz";
        case Unit::cutoff:         return cutoffToText (v);
        case Unit::milliseconds:   return fixed (value, decimalsFor (value, 2)) + " ms";
        case Unit::seconds:        return fixed (value * 1000.0, decimalsFor (value * 1000.0, 2)) + " ms";
        case Unit::percent:        return fixed (value * 100.0, 1) + " %";
        case Unit::signedPercent:  return withSign (value * 100.0, 1) + " %";
        case Unit::decibels:       return withSign (value, 1) + " dB";
        case Unit::gainAsDecibels: return value > 0.0 ? withSign (20.0 * std::log10 (value), 1) + " dB" : juce::String ("-inf dB");
        case Unit::cents:          return withSign (value, 1) + " cents";
        case Unit::quality:        return "Q " + fixed (value, 2);
        case Unit::octaves:        return withSign (std::trunc (value), 0) + " oct";
        case Unit::semitones:      return withSign (std::trunc (value), 0) + " st";
        case Unit::overtone:       return juce::String::fromUTF8 ("\xc3\x97") + juce::String ((int) std::trunc (value) + 1);

        case Unit::pan:
        {
            const auto percent = std::llround (std::abs (value) * 100.0);
            if (percent == 0)
                return "C";
            return juce::String (percent) + (value < 0.0 ? " L" : " R");
        }

        case Unit::filterRoute:
        {
            const auto two = std::llround ((1.0 + juce::jlimit (-1.0, 1.0, value)) * 50.0);
            return "F1 " + juce::String (100 - two) + " / F2 " + juce::String (two);
        }
    }
    return juce::String (v);
}

std::optional<float> textToValue (Unit unit, const juce::String& text)
{
    if (unit == Unit::cutoff)
        return cutoffFromText (text);   // the fixed rule: no digits reads as 0
    if (unit == Unit::pan)
        return readPan (text);
    if (unit == Unit::filterRoute)
        return readFilterRoute (text);

    if (unit == Unit::decibels || unit == Unit::gainAsDecibels)
        if (! readNumber (text))
            if (const auto inf = readInfinity (text))
                return unit == Unit::decibels ? (float) *inf : (*inf > 0.0 ? std::numeric_limits<float>::infinity() : 0.0f);

    const auto r = readNumber (text);
    if (! r)
        return std::nullopt;

    switch (unit)
    {
        case Unit::hertz:          return (float) (r->after.startsWith ("k") ? r->value * 1000.0 : r->value);
        case Unit::milliseconds:   return (float) readMilliseconds (*r);
        case Unit::seconds:        return (float) (readMilliseconds (*r) / 1000.0);
        case Unit::percent:
        case Unit::signedPercent:  return (float) (r->value / 100.0);
        case Unit::decibels:
        case Unit::cents:
        case Unit::quality:        return (float) r->value;
        case Unit::gainAsDecibels: return (float) std::pow (10.0, r->value / 20.0);
        case Unit::octaves:
        case Unit::semitones:      return (float) std::round (r->value);
        case Unit::overtone:       return (float) (std::round (r->value) - 1.0);
        case Unit::cutoff:
        case Unit::pan:
        case Unit::filterRoute:    break;
    }
    return std::nullopt;
}
} // namespace Params
