#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class EditHistory;

// Controls bound to parameters, like JUCE's parameter attachments but
// polled: a host automating on its audio thread would make an attachment
// post a message from there (a lock and, as the queue grows, an
// allocation). A binding adds no parameter listener; the editor's timer
// calls ParameterBindings::poll, which shows every value that changed.
// Message thread only.
class ParameterBinding;

// The component property naming the parameter a control edits: the
// control's right-click menu finds it there. Bindings set it.
inline const juce::Identifier parameterIdProperty { "vorlinParameterId" };

class ParameterBindings
{
public:
    ParameterBindings() = default;
    ~ParameterBindings();

    // Brings every bound control up to its parameter's value; true when
    // one changed.
    bool poll();
    int size() const noexcept { return (int) bindings.size(); }

    // Where the controls' writes are recorded for undo (none: not recorded).
    void setHistory (EditHistory* h) noexcept { history = h; }
    EditHistory* getHistory() const noexcept { return history; }

private:
    friend class ParameterBinding;
    void add (ParameterBinding*);
    void remove (ParameterBinding*);

    std::vector<ParameterBinding*> bindings;
    EditHistory* history = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ParameterBindings)
};

// One parameter and the control that shows it. The parameter and the
// registry must outlive the binding. A gesture still open when the binding
// goes (an editor closed mid-drag) is closed then.
class ParameterBinding
{
public:
    ParameterBinding (ParameterBindings&, juce::RangedAudioParameter&);
    virtual ~ParameterBinding();

    // Shows the parameter's value if it changed since last shown; true
    // when it did.
    bool poll();

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

protected:
    // The control takes this plain (denormalised) value without reporting
    // it back.
    virtual void show (float plainValue) = 0;

    void beginGesture();
    void endGesture();
    // Sets the parameter from a plain value, notifying the host; no-op when
    // it already holds it.
    void setPlainValue (float plainValue);
    void setAsCompleteGesture (float plainValue);
    void showNow();

    bool updating = false;   // set while show() runs

private:
    ParameterBindings& owner;
    juce::RangedAudioParameter& parameter;
    float lastShown = -1.0f;   // normalised; -1 until first shown
    bool gestureOpen = false;
};

// A slider: the parameter's range, value text and default (double-click);
// one gesture from drag start to drag end.
class SliderBinding final : public ParameterBinding,
                            private juce::Slider::Listener
{
public:
    SliderBinding (ParameterBindings&, juce::RangedAudioParameter&, juce::Slider&);
    ~SliderBinding() override;

private:
    void show (float plainValue) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { endGesture(); }

    juce::Slider& slider;
};

// A combo box whose item k stands for the k-th step of the range.
class ComboBoxBinding final : public ParameterBinding,
                              private juce::ComboBox::Listener
{
public:
    ComboBoxBinding (ParameterBindings&, juce::RangedAudioParameter&, juce::ComboBox&);
    ~ComboBoxBinding() override;

private:
    void show (float plainValue) override;
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
};

// A toggling button: on at 0.5 and above.
class ButtonBinding final : public ParameterBinding,
                            private juce::Button::Listener
{
public:
    ButtonBinding (ParameterBindings&, juce::RangedAudioParameter&, juce::Button&);
    ~ButtonBinding() override;

private:
    void show (float plainValue) override;
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
};
