#include "editor/ConfirmDialog.h"

void ConfirmDialog::open (juce::Component* parent, const juce::String& title, const juce::String& message,
                          const std::vector<std::pair<juce::String, int>>& buttons, std::function<void (int)> onAnswer)
{
    close();
    answer = std::move (onAnswer);

    alert = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, parent);
    // In the parent before laying out, so that the text takes the editor's
    // theme colours.
    if (parent != nullptr)
        parent->addAndMakeVisible (*alert);
    for (size_t i = 0; i < buttons.size(); ++i)
        alert->addButton (buttons[i].first, buttons[i].second,
                          i == 0 ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress());
    alert->setEscapeKeyCancels (true);
    if (parent != nullptr)
        alert->setCentrePosition (parent->getLocalBounds().getCentre());

    alert->enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [weak = std::weak_ptr<bool> (alive), this, shown = juce::Component::SafePointer<juce::AlertWindow> (alert.get())] (int result)
                                {
                                    // The holder may be gone, or have opened another question since.
                                    if (weak.expired() || shown == nullptr || shown.getComponent() != alert.get())
                                        return;
                                    auto callback = std::move (answer);
                                    close();
                                    if (callback)
                                        callback (result);
                                }),
                            false);
}

void ConfirmDialog::close()
{
    // Deleting the window ends its modal state; its callback then finds
    // nothing to answer.
    answer = nullptr;
    alert.reset();
}
