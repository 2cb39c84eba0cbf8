#include "editor/IdleTooltips.h"

IdleTooltips::IdleTooltips (juce::Component& o) : owner (o) { owner.addMouseListener (this, true); }

IdleTooltips::~IdleTooltips() { owner.removeMouseListener (this); }

void IdleTooltips::mouseActivity (double nowMs)
{
    lastActivityMs = nowMs;
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (&owner, delayMs);
}

void IdleTooltips::tick (double nowMs)
{
    if (window != nullptr && nowMs - lastActivityMs > restMs)
        window.reset();
}
