#include "engine/MidiLearn.h"

const juce::Identifier MidiLearn::stateType ("MIDILEARN");

namespace
{
const juce::Identifier mappingType ("MAP");
const juce::Identifier controllerAttribute ("cc");
const juce::Identifier parameterAttribute ("param");
const juce::Identifier valueProperty ("value");
const juce::Identifier idProperty ("id");
} // namespace

bool MidiLearn::isLearnable (int controller) noexcept
{
    return controller >= 0 && controller < 120 && controller != 1 && controller != 64 && controller != 66;
}

MidiLearn::MidiLearn() noexcept
{
    for (auto& p : parameterOf)
        p.store (-1, std::memory_order_relaxed);
}

void MidiLearn::bind (juce::AudioProcessorValueTreeState& s)
{
    state = &s;
    const auto& all = s.processor.getParameters();
    for (int i = 0; i < numParameters && i < all.size(); ++i)
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]))
        {
            parameters[(size_t) i] = p;
            rawValues[(size_t) i] = s.getRawParameterValue (p->paramID);
        }
}

void MidiLearn::learn (int parameterIndex) noexcept
{
    if (parameterIndex < 0 || parameterIndex >= numParameters || parameters[(size_t) parameterIndex] == nullptr)
        return;
    learning.store (parameterIndex);
    changed();
}

void MidiLearn::cancelLearn() noexcept
{
    learning.store (-1);
    changed();
}

void MidiLearn::forget (int parameterIndex) noexcept
{
    for (auto& p : parameterOf)
    {
        int expected = parameterIndex;
        p.compare_exchange_strong (expected, -1);
    }
    int armed = parameterIndex;
    learning.compare_exchange_strong (armed, -1);
    changed();
}

void MidiLearn::forgetController (int controller) noexcept
{
    if (controller >= 0 && controller < numControllers)
        parameterOf[(size_t) controller].store (-1);
    changed();
}

void MidiLearn::forgetAll() noexcept
{
    for (auto& p : parameterOf)
        p.store (-1);
    learning.store (-1);
    changed();
}

int MidiLearn::controllerFor (int parameterIndex) const noexcept
{
    if (parameterIndex < 0)
        return -1;
    for (int c = 0; c < numControllers; ++c)
        if (parameterOf[(size_t) c].load (std::memory_order_relaxed) == parameterIndex)
            return c;
    return -1;
}

int MidiLearn::parameterFor (int controller) const noexcept
{
    return controller >= 0 && controller < numControllers ? parameterOf[(size_t) controller].load (std::memory_order_relaxed) : -1;
}

std::vector<MidiLearn::Mapping> MidiLearn::mappings() const
{
    std::vector<Mapping> list;
    for (int c = 0; c < numControllers; ++c)
        if (const int p = parameterFor (c); p >= 0)
            list.push_back ({ c, p });
    return list;
}

// Both threads may write: the audio thread when a learn completes.
void MidiLearn::setController (int controller, int parameterIndex) noexcept
{
    for (int c = 0; c < numControllers; ++c)
        if (c != controller && parameterOf[(size_t) c].load (std::memory_order_relaxed) == parameterIndex)
            parameterOf[(size_t) c].store (-1);
    parameterOf[(size_t) controller].store (parameterIndex);
    changed();
}

juce::ValueTree MidiLearn::toState() const
{
    const auto list = mappings();
    if (list.empty())
        return {};
    juce::ValueTree tree (stateType);
    for (const auto& m : list)
    {
        juce::ValueTree entry (mappingType);
        entry.setProperty (controllerAttribute, m.controller, nullptr);
        entry.setProperty (parameterAttribute, parameters[(size_t) m.parameter]->paramID, nullptr);
        tree.appendChild (entry, nullptr);
    }
    return tree;
}

void MidiLearn::restoreState (const juce::ValueTree& tree)
{
    for (auto& p : parameterOf)
        p.store (-1);
    learning.store (-1);
    for (const auto& entry : tree)
    {
        if (! entry.hasType (mappingType) || ! entry.hasProperty (controllerAttribute))
            continue;
        const auto& ccText = entry.getProperty (controllerAttribute);
        const int controller = ccText.isString() ? ccText.toString().getIntValue() : (int) ccText;
        if (! isLearnable (controller))
            continue;
        const auto id = entry.getProperty (parameterAttribute).toString();
        for (int i = 0; i < numParameters; ++i)
            if (parameters[(size_t) i] != nullptr && parameters[(size_t) i]->paramID == id)
            {
                setController (controller, i);
                break;
            }
    }
    changed();
}

bool MidiLearn::handleController (int controller, int value) noexcept
{
    if (! isLearnable (controller))
        return false;

    // The message that teaches only binds: a controller whose knob sits far
    // from the value would otherwise make it jump.
    if (int armed = learning.load (std::memory_order_relaxed); armed >= 0 && learning.compare_exchange_strong (armed, -1))
    {
        setController (controller, armed);
        return true;
    }

    const int p = parameterOf[(size_t) controller].load (std::memory_order_relaxed);
    if (p < 0 || p >= numParameters || parameters[(size_t) p] == nullptr)
        return false;

    auto& parameter = *parameters[(size_t) p];
    static_cast<juce::AudioProcessorParameter&> (parameter).setValue (juce::jlimit (0, 127, value) / 127.0f);
    // As the value-tree state would store it: snapped to the range.
    rawValues[(size_t) p]->store (parameter.convertFrom0to1 (parameter.getValue()), std::memory_order_relaxed);
    moved[(size_t) (p / 32)].fetch_or (1u << (p % 32), std::memory_order_release);
    movedForHost[(size_t) (p / 32)].fetch_or (1u << (p % 32), std::memory_order_relaxed);
    return true;
}

bool MidiLearn::hasOpenGestures() const noexcept
{
    for (const bool open : gestureOpen)
        if (open)
            return true;
    return false;
}

void MidiLearn::notifyHost (double nowMs)
{
    if (state == nullptr)
        return;

    for (int w = 0; w < numWords; ++w)
    {
        for (auto bits = moved[(size_t) w].exchange (0, std::memory_order_acquire); bits != 0; bits &= bits - 1)
        {
            const int p = w * 32 + __builtin_ctz (bits);
            auto& parameter = *parameters[(size_t) p];
            if (! gestureOpen[(size_t) p])
            {
                parameter.beginChangeGesture();
                gestureOpen[(size_t) p] = true;
            }
            lastMoveMs[(size_t) p] = nowMs;

            // The raw value is already current, so the value-tree state's
            // own listener sees no change and would leave its tree (saved
            // states, preset comparison) behind: write the tree here.
            const float plain = parameter.convertFrom0to1 (parameter.getValue());
            auto child = state->state.getChildWithProperty (idProperty, parameter.paramID);
            if (child.isValid() && (! child.hasProperty (valueProperty) || (float) child.getProperty (valueProperty) != plain))
                child.setProperty (valueProperty, plain, nullptr);
            parameter.sendValueChangedMessageToListeners (parameter.getValue());
        }
    }

    for (int p = 0; p < numParameters; ++p)
        if (gestureOpen[(size_t) p] && nowMs - lastMoveMs[(size_t) p] >= gestureQuietMs)
        {
            gestureOpen[(size_t) p] = false;
            parameters[(size_t) p]->endChangeGesture();
        }
}
