#include "editor/EditPresses.h"

#include "editor/ParameterBindings.h"
#include "editor/ParameterSource.h"

EditPresses::EditPresses (juce::Component& c, EditHistory& h, ControlMenu& m) : canvas (c), history (h), menu (m)
{
    canvas.addMouseListener (this, true);
}

EditPresses::~EditPresses()
{
    canvas.removeMouseListener (this);
    endPress();
}

juce::StringArray EditPresses::parametersFor (juce::Component& component, juce::Point<float> local) const
{
    for (auto* c = &component; c != nullptr && c != &canvas; c = c->getParentComponent())
    {
        if (auto* source = dynamic_cast<ParameterSource*> (c))
            return source->parametersAt (c->getLocalPoint (&component, local));
        const auto id = c->getProperties()[parameterIdProperty].toString();
        if (id.isNotEmpty())
            return { id };
    }
    return {};
}

void EditPresses::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (e.eventComponent == nullptr)
            return;
        const auto ids = parametersFor (*e.eventComponent, e.position);
        if (! ids.isEmpty())
            menu.show (ids, e.getScreenPosition());
        return;
    }
    if (! pressOpen)
    {
        history.beginStep();
        pressOpen = true;
    }
}

void EditPresses::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        endPress();
}

void EditPresses::endPress()
{
    if (std::exchange (pressOpen, false))
        history.endStep();
}

void EditPresses::tick()
{
    if (pressOpen && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        endPress();
}
