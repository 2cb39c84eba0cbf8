#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// One question with a few answers, asked without a modal loop: an alert
// window placed in the given parent (centred on the editor, inside the
// plug-in's window in every host) or, without one, on the desktop. The
// answer arrives later, and only while this holder still exists and the
// window is the one it opened. Message thread only.
class ConfirmDialog
{
public:
    ConfirmDialog() = default;
    ~ConfirmDialog() { close(); }

    // Replaces an open question. Each button is (text, result); the first
    // answers Return, and Escape answers 0.
    void open (juce::Component* parent, const juce::String& title, const juce::String& message,
               const std::vector<std::pair<juce::String, int>>& buttons, std::function<void (int)> onAnswer);
    void close();

    juce::AlertWindow* window() const noexcept { return alert.get(); }

private:
    std::unique_ptr<juce::AlertWindow> alert;
    std::function<void (int)> answer;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (ConfirmDialog)
};
