#pragma once

// Mouse events made by hand for a component (no window, no display), and a
// log of the host change gestures parameters report.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace EditorMouse
{
inline juce::MouseEvent at (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                            std::optional<juce::Point<float>> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt.value_or (position), now, 1, downAt.has_value());
}

inline juce::MouseWheelDetails wheel (float deltaY)
{
    juce::MouseWheelDetails w {};
    w.deltaX = 0.0f;
    w.deltaY = deltaY;
    return w;
}
} // namespace EditorMouse

// Begins and ends of change gestures, per parameter index, while alive.
class GestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }
    ~GestureLog() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    int begins (const juce::AudioProcessorParameter& p) const { return count (began, p); }
    int ends (const juce::AudioProcessorParameter& p) const { return count (ended, p); }
    int openGestures() const
    {
        int open = 0;
        for (const auto& [index, n] : began)
            open += n - (ended.count (index) != 0 ? ended.at (index) : 0);
        return open;
    }

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override { ++(starting ? began : ended)[index]; }
    static int count (const std::map<int, int>& m, const juce::AudioProcessorParameter& p)
    {
        const auto it = m.find (p.getParameterIndex());
        return it != m.end() ? it->second : 0;
    }

    juce::AudioProcessor& processor;
    std::map<int, int> began, ended;
};
