#include "fit/NoteName.h"

#include <cctype>

namespace Fit
{

std::optional<int> parseNote (const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    size_t i = 0;
    int note = 0;
    if (std::isdigit ((unsigned char) text[0]))
    {
        for (; i < text.size() && std::isdigit ((unsigned char) text[i]) && i < 4; ++i)
            note = note * 10 + (text[i] - '0');
        if (i != text.size())
            return std::nullopt;
    }
    else
    {
        static const int steps[] = { 9, 11, 0, 2, 4, 5, 7 }; // A..G
        const char letter = (char) std::toupper ((unsigned char) text[0]);
        if (letter < 'A' || letter > 'G')
            return std::nullopt;
        note = steps[letter - 'A'];
        i = 1;
        if (i < text.size() && text[i] == '#')
            ++note, ++i;
        else if (i < text.size() && (text[i] == 'b' || text[i] == 'B') && i + 1 < text.size())
            --note, ++i;
        bool negative = false;
        if (i < text.size() && text[i] == '-')
            negative = true, ++i;
        if (i >= text.size() || i + 2 < text.size())
            return std::nullopt;
        int octave = 0;
        for (; i < text.size(); ++i)
        {
            if (! std::isdigit ((unsigned char) text[i]))
                return std::nullopt;
            octave = octave * 10 + (text[i] - '0');
        }
        note += 12 * ((negative ? -octave : octave) + 1);
    }
    if (note < 0 || note > 127)
        return std::nullopt;
    return note;
}

std::string noteName (int note)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int octave = note / 12 - 1;
    return std::string (names[((note % 12) + 12) % 12]) + std::to_string (octave);
}

} // namespace Fit
