#include "editor/ParameterBindings.h"

#include "engine/EditHistory.h"

#include <algorithm>

ParameterBindings::~ParameterBindings()
{
    // Bindings belong to panels, which go before the registry.
    jassert (bindings.empty());
}

bool ParameterBindings::poll()
{
    bool changed = false;
    for (auto* b : bindings)
        changed |= b->poll();
    return changed;
}

void ParameterBindings::add (ParameterBinding* b) { bindings.push_back (b); }

void ParameterBindings::remove (ParameterBinding* b)
{
    bindings.erase (std::remove (bindings.begin(), bindings.end(), b), bindings.end());
}

//==============================================================================
ParameterBinding::ParameterBinding (ParameterBindings& registry, juce::RangedAudioParameter& p)
    : owner (registry), parameter (p)
{
    owner.add (this);
}

ParameterBinding::~ParameterBinding()
{
    endGesture();
    owner.remove (this);
}

bool ParameterBinding::poll()
{
    if (parameter.getValue() == lastShown)
        return false;
    showNow();
    return true;
}

void ParameterBinding::showNow()
{
    const float normalised = parameter.getValue();
    lastShown = normalised;
    const juce::ScopedValueSetter<bool> scope (updating, true);
    show (parameter.convertFrom0to1 (normalised));
}

void ParameterBinding::beginGesture()
{
    if (! gestureOpen)
        parameter.beginChangeGesture();
    gestureOpen = true;
}

void ParameterBinding::endGesture()
{
    if (gestureOpen)
        parameter.endChangeGesture();
    gestureOpen = false;
}

void ParameterBinding::setPlainValue (float plainValue)
{
    const float normalised = parameter.convertTo0to1 (plainValue);
    if (normalised != parameter.getValue())
    {
        if (auto* history = owner.getHistory())
        {
            const EditHistory::ScopedStep step (*history);
            history->aboutToChange (parameter);
            parameter.setValueNotifyingHost (normalised);
        }
        else
        {
            parameter.setValueNotifyingHost (normalised);
        }
    }
    // The control already shows it: no echo on the next poll.
    lastShown = parameter.getValue();
}

void ParameterBinding::setAsCompleteGesture (float plainValue)
{
    if (parameter.convertTo0to1 (plainValue) == parameter.getValue())
        return;
    const bool wasOpen = gestureOpen;
    beginGesture();
    setPlainValue (plainValue);
    if (! wasOpen)
        endGesture();
}

//==============================================================================
SliderBinding::SliderBinding (ParameterBindings& registry, juce::RangedAudioParameter& p, juce::Slider& s)
    : ParameterBinding (registry, p), slider (s)
{
    auto* param = &p;
    slider.valueFromTextFunction = [param] (const juce::String& text) { return (double) param->convertFrom0to1 (param->getValueForText (text)); };
    slider.textFromValueFunction = [param] (double value) { return param->getText (param->convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));

    // The slider maps through the parameter's own range (skew, snapping).
    const auto range = p.getNormalisableRange();
    juce::NormalisableRange<double> mapped {
        (double) range.start, (double) range.end,
        [range] (double, double, double normalised) { return (double) range.convertFrom0to1 ((float) normalised); },
        [range] (double, double, double value) { return (double) range.convertTo0to1 ((float) value); },
        [range] (double, double, double value) { return (double) range.snapToLegalValue ((float) value); }
    };
    mapped.interval = range.interval;
    mapped.skew = range.skew;
    mapped.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (mapped);

    slider.getProperties().set (parameterIdProperty, p.getParameterID());
    showNow();
    slider.addListener (this);
}

SliderBinding::~SliderBinding() { slider.removeListener (this); }

void SliderBinding::show (float plainValue) { slider.setValue (plainValue, juce::sendNotificationSync); }

void SliderBinding::sliderValueChanged (juce::Slider*)
{
    if (! updating)
        setPlainValue ((float) slider.getValue());
}

//==============================================================================
ComboBoxBinding::ComboBoxBinding (ParameterBindings& registry, juce::RangedAudioParameter& p, juce::ComboBox& c)
    : ParameterBinding (registry, p), comboBox (c)
{
    comboBox.getProperties().set (parameterIdProperty, p.getParameterID());
    showNow();
    comboBox.addListener (this);
}

ComboBoxBinding::~ComboBoxBinding() { comboBox.removeListener (this); }

void ComboBoxBinding::show (float plainValue)
{
    const int numItems = comboBox.getNumItems();
    const int index = juce::roundToInt (getParameter().convertTo0to1 (plainValue) * (float) (numItems - 1));
    if (index != comboBox.getSelectedItemIndex())
        comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ComboBoxBinding::comboBoxChanged (juce::ComboBox*)
{
    if (updating)
        return;
    const int numItems = comboBox.getNumItems();
    const int selected = comboBox.getSelectedItemIndex();
    if (selected < 0)
        return;
    const float normalised = numItems > 1 ? (float) selected / (float) (numItems - 1) : 0.0f;
    setAsCompleteGesture (getParameter().convertFrom0to1 (normalised));
}

//==============================================================================
ButtonBinding::ButtonBinding (ParameterBindings& registry, juce::RangedAudioParameter& p, juce::Button& b)
    : ParameterBinding (registry, p), button (b)
{
    button.getProperties().set (parameterIdProperty, p.getParameterID());
    showNow();
    button.addListener (this);
}

ButtonBinding::~ButtonBinding() { button.removeListener (this); }

void ButtonBinding::show (float plainValue) { button.setToggleState (plainValue >= 0.5f, juce::sendNotificationSync); }

void ButtonBinding::buttonClicked (juce::Button*)
{
    if (! updating)
        setAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
