// An empty JUCE window of the editor's full canvas size, doing nothing: what
// the framework alone costs on this display (tools/editor-cost.sh --floor
// measures it the way it measures the instrument). Runs until killed.

#include "../../tests/XErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

int main()
{
    // Not a JUCE application, so nobody else installs a handler.
    ignoreXErrors();
    juce::ScopedJuceInitialiser_GUI gui;
    juce::DocumentWindow window ("Empty JUCE window", juce::Colours::black, juce::DocumentWindow::allButtons);
    auto* content = new juce::Component();
    content->setSize (1544, 944);
    window.setContentOwned (content, true);
    window.setUsingNativeTitleBar (true);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
