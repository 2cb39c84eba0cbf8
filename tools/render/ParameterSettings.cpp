#include "render/ParameterSettings.h"

#include "render/NumberText.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ParameterSettings
{
namespace
{
juce::Array<juce::RangedAudioParameter*> parametersOf (const juce::AudioProcessor& processor)
{
    juce::Array<juce::RangedAudioParameter*> result;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            result.add (ranged);
    return result;
}

juce::RangedAudioParameter* find (const juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : parametersOf (processor))
        if (p->getParameterID() == id)
            return p;
    return nullptr;
}


// Choice names and units compare without case and spaces, so that
// "bandpass" names "Band Pass" without shell quoting.
juce::String simplified (const juce::String& text)
{
    return text.toLowerCase().removeCharacters (" \t");
}

bool isDiscrete (const juce::RangedAudioParameter& p)
{
    return dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr
        || dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr
        || dynamic_cast<const juce::AudioParameterInt*> (&p) != nullptr;
}

int choiceIndex (const juce::AudioParameterChoice& p, const juce::String& text)
{
    for (int i = 0; i < p.choices.size(); ++i)
        if (simplified (p.choices[i]) == simplified (text))
            return i;
    return -1;
}

bool switchValue (const juce::String& text, double& value)
{
    const auto t = simplified (text);
    if (t == "on" || t == "true" || t == "yes")
        value = 1.0;
    else if (t == "off" || t == "false" || t == "no")
        value = 0.0;
    else
        return false;
    return true;
}

// The units a parameter's display text shows ("hz", "khz"), each with the
// factor that turns a number in that unit into the parameter's value. Read off
// the text at points across the range, taking the sample with the most digits
// in front of the point so that display rounding barely shows in the factor.
std::map<juce::String, double> displayUnits (const juce::RangedAudioParameter& p)
{
    std::map<juce::String, std::pair<double, double>> best; // unit -> (|number|, factor)
    constexpr int points = 40;
    for (int i = 0; i <= points; ++i)
    {
        const float normalised = (float) i / (float) points;
        double number = 0.0;
        juce::String unit;
        if (! NumberText::splitUnit (p.getText (normalised, 0), number, unit) || unit.isEmpty() || number == 0.0)
            continue;

        auto& entry = best[simplified (unit)];
        if (std::abs (number) > entry.first)
            entry = { std::abs (number), (double) p.convertFrom0to1 (normalised) / number };
    }

    std::map<juce::String, double> factors;
    for (const auto& [unit, entry] : best)
        factors[unit] = entry.second;
    return factors;
}

juce::String rangeText (const juce::RangedAudioParameter& p, bool asDisplayText)
{
    const auto& range = p.getNormalisableRange();
    if (asDisplayText)
        return p.getText (0.0f, 0) + " to " + p.getText (1.0f, 0);
    return NumberText::format (range.start) + " to " + NumberText::format (range.end);
}

juce::String quoted (const juce::String& s) { return "'" + s + "'"; }
} // namespace

int editDistance (const juce::String& a, const juce::String& b)
{
    const auto x = a.toLowerCase(), y = b.toLowerCase();
    const int n = x.length(), m = y.length();
    std::vector<int> row ((size_t) m + 1);
    for (int j = 0; j <= m; ++j)
        row[(size_t) j] = j;

    for (int i = 1; i <= n; ++i)
    {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            const int above = row[(size_t) j];
            const int cost = x[i - 1] == y[j - 1] ? 0 : 1;
            row[(size_t) j] = std::min ({ above + 1, row[(size_t) j - 1] + 1, diagonal + cost });
            diagonal = above;
        }
    }
    return row[(size_t) m];
}

juce::String listing (const juce::AudioProcessor& processor)
{
    juce::String text;
    int index = 0;
    for (auto* p : parametersOf (processor))
    {
        const auto& range = p->getNormalisableRange();
        text << index++ << '\t' << p->getParameterID() << '\t' << p->getName (100) << '\t'
             << NumberText::format (range.start) << ".." << NumberText::format (range.end) << '\t'
             << NumberText::format (p->convertFrom0to1 (p->getDefaultValue())) << '\n';
    }
    return text;
}

juce::StringArray nearestIds (const juce::AudioProcessor& processor, const juce::String& id, int maxCount)
{
    // Beyond this distance a suggestion is more noise than help.
    const int limit = std::max (3, (id.length() * 2) / 5);

    std::vector<std::pair<int, juce::String>> candidates; // stable: ties keep parameter order
    for (auto* p : parametersOf (processor))
    {
        const int d = editDistance (id, p->getParameterID());
        if (d <= limit)
            candidates.emplace_back (d, p->getParameterID());
    }
    std::stable_sort (candidates.begin(), candidates.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    juce::StringArray result;
    for (const auto& c : candidates)
        if (result.size() < maxCount)
            result.add (c.second);
    return result;
}

juce::String resolve (const juce::AudioProcessor& processor, const ParameterAssignment& assignment, ResolvedValue& result)
{
    const auto& id = assignment.id;
    const auto& text = assignment.value;

    auto* p = find (processor, id);
    if (p == nullptr)
    {
        const auto near = nearestIds (processor, id);
        if (near.isEmpty())
            return "unknown parameter " + quoted (id) + " (see --list-parameters)";
        return "unknown parameter " + quoted (id) + "; did you mean " + near.joinIntoString (", ") + "?";
    }

    const auto& range = p->getNormalisableRange();
    const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (p);
    const auto units = displayUnits (*p);
    bool fromDisplayText = false;

    const auto rejected = [&] (const juce::String& expected) { return id + " takes " + expected + ", not " + quoted (text); };
    const auto numberRange = "from " + rangeText (*p, false);

    double value = 0.0;
    double number = 0.0;
    juce::String unit;
    if (NumberText::parse (text, value))
    {
        if (isDiscrete (*p) && value != std::floor (value))
            return rejected ("a whole number " + numberRange);
    }
    else if (choice != nullptr)
    {
        value = choiceIndex (*choice, text);
        if (value < 0.0)
            return rejected ("one of " + choice->choices.joinIntoString (", ") + " (or 0 to " + juce::String (choice->choices.size() - 1) + ")");
    }
    else if (dynamic_cast<const juce::AudioParameterBool*> (p) != nullptr)
    {
        if (! switchValue (text, value))
            return rejected ("on, off, 1 or 0");
    }
    else if (NumberText::splitUnit (text, number, unit) && units.count (simplified (unit)) > 0)
    {
        // The parameter's own parser gives the value; the unit's factor tells
        // whether its clamping hid a value out of range. The factor carries
        // display rounding, hence the slack at the ends.
        value = number * units.at (simplified (unit));
        const double low = range.start - 1.0e-3 * std::abs (range.start);
        const double high = range.end + 1.0e-3 * std::abs (range.end);
        if (value >= low && value <= high)
            value = p->convertFrom0to1 (p->getValueForText (text));
        fromDisplayText = true;
    }
    else if (units.empty())
    {
        return rejected ("a plain number " + numberRange);
    }
    else
    {
        return rejected ("a number " + numberRange + " or a text such as " + quoted (p->getText (p->getDefaultValue(), 0)));
    }

    const double clamped = juce::jlimit ((double) range.start, (double) range.end, value);
    if (clamped != value)
    {
        const auto used = fromDisplayText ? p->getText (p->convertTo0to1 ((float) clamped), 0) : NumberText::format (clamped);
        result.warning = id + ": " + text + " is out of range (" + rangeText (*p, fromDisplayText) + "); using " + used;
    }

    result.parameter = p;
    result.value = (float) clamped;
    return {};
}

void apply (const ResolvedValue& resolved)
{
    auto* p = resolved.parameter;
    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 (resolved.value));
    p->endChangeGesture();
}
} // namespace ParameterSettings
