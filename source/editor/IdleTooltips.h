#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The window's tooltips (a juce::TooltipWindow, 50 ms before a tip shows)
// that cost nothing while the mouse rests. A TooltipWindow polls the mouse
// position twice every ~100 ms for as long as it exists, each poll a round
// trip to the X server: with the editor open for hours that is most of what
// an idle window would cost. So the window exists only while the mouse
// moves over the editor, and goes (with any tip it shows) after `restMs`
// without a mouse event, as desktop tooltips time out.
class IdleTooltips : private juce::MouseListener
{
public:
    static constexpr int delayMs = 50;
    static constexpr double restMs = 5000.0;

    explicit IdleTooltips (juce::Component& owner);
    ~IdleTooltips() override;

    // The mouse moved, pressed, dragged or wheeled over the owner or a
    // child (the listener's events arrive here): the window opens.
    void mouseActivity (double nowMs);
    // From the editor's frame clock: closes the window after a rest.
    void tick (double nowMs);

    // The live window, or nullptr while the mouse rests.
    juce::TooltipWindow* getWindow() const noexcept { return window.get(); }

private:
    void wake() { mouseActivity (juce::Time::getMillisecondCounterHiRes()); }
    void mouseEnter (const juce::MouseEvent&) override { wake(); }
    void mouseMove (const juce::MouseEvent&) override { wake(); }
    void mouseDrag (const juce::MouseEvent&) override { wake(); }
    void mouseDown (const juce::MouseEvent&) override { wake(); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { wake(); }

    juce::Component& owner;
    std::unique_ptr<juce::TooltipWindow> window;
    double lastActivityMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (IdleTooltips)
};
