#include "engine/EditHistory.h"

#include <algorithm>
#include <cmath>

EditHistory::EditHistory (juce::AudioProcessor& p) : processor (p) {}

void EditHistory::beginStep() { ++depth; }

void EditHistory::endStep()
{
    if (depth == 0 || --depth > 0)
        return;

    Step step;
    step.swap (open);
    const auto& parameters = processor.getParameters();
    for (auto& change : step)
        change.after = parameters[change.index]->getValue();
    step.erase (std::remove_if (step.begin(), step.end(), [] (const Change& c) { return std::abs (c.after - c.before) < 1.0e-7f; }),
                step.end());
    if (step.empty())
        return;

    steps.resize ((size_t) position);   // a new edit ends what could be redone
    steps.push_back (std::move (step));
    if ((int) steps.size() > maxSteps)
        steps.erase (steps.begin());
    position = (int) steps.size();
}

void EditHistory::aboutToChange (const juce::AudioProcessorParameter& parameter)
{
    if (applying)
        return;
    const int index = parameter.getParameterIndex();
    if (index < 0 || index >= processor.getParameters().size())
        return;
    const bool known = std::any_of (open.begin(), open.end(), [index] (const Change& c) { return c.index == index; });
    if (known)
        return;
    open.push_back ({ index, parameter.getValue(), 0.0f });
    // Outside a step a write is a step of its own: closed by the caller's
    // ScopedStep (set() opens one).
}

void EditHistory::aboutToChangeAll()
{
    for (auto* parameter : processor.getParameters())
        aboutToChange (*parameter);
}

void EditHistory::set (juce::AudioProcessorParameter& parameter, float normalised, bool inGesture)
{
    if (! std::isfinite (normalised) || normalised == parameter.getValue())
        return;
    const ScopedStep step (*this);
    aboutToChange (parameter);
    if (! inGesture)
        parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    if (! inGesture)
        parameter.endChangeGesture();
}

void EditHistory::apply (const Step& step, bool forward)
{
    const juce::ScopedValueSetter<bool> guard (applying, true);
    const auto& parameters = processor.getParameters();
    const auto write = [&] (const Change& c)
    {
        auto* parameter = parameters[c.index];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (forward ? c.after : c.before);
        parameter->endChangeGesture();
    };
    if (forward)
        std::for_each (step.begin(), step.end(), write);
    else
        std::for_each (step.rbegin(), step.rend(), write);
}

bool EditHistory::undo()
{
    if (! canUndo())
        return false;
    apply (steps[(size_t) --position], false);
    return true;
}

bool EditHistory::redo()
{
    if (! canRedo())
        return false;
    apply (steps[(size_t) position++], true);
    return true;
}

void EditHistory::clear()
{
    steps.clear();
    position = 0;
}
