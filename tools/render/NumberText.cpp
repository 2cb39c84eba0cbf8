#include "render/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace NumberText
{
bool splitUnit (const juce::String& text, double& number, juce::String& unit)
{
    const std::string s = text.trim().toStdString();

    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (s.c_str(), &end);
    const auto consumed = (size_t) (end - s.c_str());
    if (consumed == 0 || errno == ERANGE || ! std::isfinite (value))
        return false;

    // strtod also reads "inf", "nan" and hex floats; only plain decimals make
    // sense here.
    if (s.find_first_not_of ("0123456789+-.eE") < consumed)
        return false;

    number = value;
    unit = juce::String (end).trim();
    return true;
}

bool parse (const juce::String& text, double& result)
{
    double value = 0.0;
    juce::String unit;
    if (! splitUnit (text, value, unit) || unit.isNotEmpty())
        return false;
    result = value;
    return true;
}

bool parseInt (const juce::String& text, int& result)
{
    double value = 0.0;
    if (! parse (text, value) || value != std::floor (value)
        || value < (double) std::numeric_limits<int>::min() || value > (double) std::numeric_limits<int>::max())
        return false;
    result = (int) value;
    return true;
}

juce::String format (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.7g", value == 0.0 ? 0.0 : value); // no "-0"
    return text;
}

juce::String decibels (float gain)
{
    if (gain <= 0.0f)
        return "-inf";
    const auto db = 20.0 * std::log10 ((double) gain);
    return (db > 0.0 ? "+" : "") + juce::String (db, 1);
}
} // namespace NumberText
