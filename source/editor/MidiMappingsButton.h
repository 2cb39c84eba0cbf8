#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class EditorContext;

// The header's view of the controller bindings: a button that counts them
// ("MIDI CC 2") and opens a list of them; choosing one forgets it. While a
// learn waits it reads "MIDI CC ..." and the list offers to cancel it.
class MidiMappingsButton : public juce::TextButton
{
public:
    explicit MidiMappingsButton (EditorContext&);

    // Follows the bindings; cheap when nothing changed (each refresh).
    void refresh();

    // The list as the button shows it (also for tests): item IDs are
    // forgetFirst + controller, cancelLearnId, forgetAllId.
    juce::PopupMenu buildMenu() const;
    static constexpr int forgetFirst = 1000, cancelLearnId = 1, forgetAllId = 2;
    void choose (int itemId);

    static juce::Rectangle<int> canvasBounds() { return { 1120, 8, 96, 24 }; }

private:
    void clicked() override;

    EditorContext& context;
    std::uint32_t shownVersion = ~0u;
};
