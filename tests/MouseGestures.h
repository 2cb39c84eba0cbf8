#pragma once

// Mouse events handed straight to a component, for gestures a test cannot
// make through a window (no display, or coordinates it must pick exactly).

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <vector>

inline juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position, juce::Point<float> downPosition,
                                      bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                             downPosition, now, 1, dragged);
}

// Press at `from`, drag through `to` (one step each), release at the last.
inline void dragAlong (juce::Component& target, juce::Point<float> from, std::initializer_list<juce::Point<float>> to)
{
    target.mouseDown (mouseEventAt (target, from, from, false));
    auto last = from;
    for (auto p : to)
    {
        target.mouseDrag (mouseEventAt (target, p, from, true));
        last = p;
    }
    target.mouseUp (mouseEventAt (target, last, from, true));
}

// Every value change and gesture edge of a set of parameters, in order.
class ParameterEventLog : private juce::AudioProcessorParameter::Listener
{
public:
    struct Event
    {
        int index;
        enum Kind { value, begin, end } kind;
        float normalised;
    };

    explicit ParameterEventLog (juce::Array<juce::AudioProcessorParameter*> watched) : parameters (std::move (watched))
    {
        for (auto* p : parameters)
            p->addListener (this);
    }
    ~ParameterEventLog() override
    {
        for (auto* p : parameters)
            p->removeListener (this);
    }

    std::vector<Event> events;

    int count (Event::Kind kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

private:
    void parameterValueChanged (int index, float v) override { events.push_back ({ index, Event::value, v }); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ({ index, starting ? Event::begin : Event::end, 0.0f });
    }

    juce::Array<juce::AudioProcessorParameter*> parameters;
};
