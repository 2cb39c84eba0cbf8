#include "editor/PluginEditor.h"

#include "editor/EditorLayout.h"
#include "editor/FallbackFont.h"
#include "editor/SkinColours.h"
#include "editor/VorlinStyles.h"
#include "engine/PluginProcessor.h"

namespace
{
struct KnobSpec
{
    const char* controlName;   // "footer-control/" + this in the skin
    const char* parameterId;
    const char* label;
};

constexpr KnobSpec knobSpecs[VorlinV2AudioProcessorEditor::numKnobs] = {
    { "vibrato-speed", "vibratoSpeed", "Speed" },   { "vibrato-attack", "vibratoAttack", "Atk" },
    { "peak-attack", "peakAttack", "Attack" },      { "peak-decay", "peakDecay", "Decay" },
    { "peak-shape", "peakShape", "Shape" },         { "noise-cut", "noiseCutoff", "Cut" },
    { "noise-res", "noiseRes", "Res" },             { "mod-a", "modRouteAmountA", "A" },
    { "mod-b", "modRouteAmountB", "B" },            { "delay-time", "delayTime", "Time" },
    { "delay-feedback", "delayFeedback", "FB" },    { "delay-mix", "delayMix", "Mix" },
    { "delay-spread", "delaySpread", "Spr" },       { "master", "masterVol", "Master" },
};

// Knob indices of each module, and its title (index into moduleTitles).
struct ModuleSpec
{
    const char* name;
    int firstKnob, numKnobs;
    int title;   // -1: none
};

constexpr ModuleSpec modules[] = {
    { "vibrato", 0, 2, 0 }, { "fm", 7, 2, 1 }, { "peak", 2, 3, 2 }, { "noise", 5, 2, 3 }, { "delay", 9, 4, 4 }, { "master", 13, 1, -1 },
};

constexpr const char* moduleTitleTexts[] = { "VIBRATO", "MOD ROUTE", "PEAK", "NOISE", "DELAY" };

// The twelve modules that get a plate, in painting order.
constexpr const char* platedModules[] = { "vibrato", "peak", "noise", "fm", "adsr", "delay",
                                          "scope", "lfo", "filter1", "filter2", "master", "matrix" };

constexpr const char* themeNames[] = { SkinThemes::darkNeon, SkinThemes::studioLight, SkinThemes::slateContrast };

VorlinSkin loadedSkin()
{
    VorlinSkin skin;
    skin.theme = SkinThemes::darkNeon;
    skin.load();
    skin.completePalette();
    return skin;
}

bool isStudioLight (const VorlinSkin& skin) { return skin.theme == SkinThemes::studioLight; }
} // namespace

const char* VorlinV2AudioProcessorEditor::knobControlName (int index)
{
    return knobSpecs[juce::jlimit (0, numKnobs - 1, index)].controlName;
}

VorlinV2AudioProcessorEditor::VorlinV2AudioProcessorEditor (VorlinV2AudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      skin (loadedSkin()),
      layout (EditorLayout::layoutFor (skin)),
      canvasSize (EditorLayout::effectiveCanvas (layout)),
      context (p, skin, layout),
      computerKeyboard (p.keyboardState)
{
    // Before any text is measured: preset names may be in any script.
    FallbackFont::install();
    setLookAndFeel (&lookAndFeel);
    applySkinPalette();

    addAndMakeVisible (canvas);
    frameClock.start (FramePacer::busyMs);

    for (int b = 0; b < 3; ++b)
    {
        bankPanels[(size_t) b] = std::make_unique<BankPanel> (context, b);
        canvas.addAndMakeVisible (*bankPanels[(size_t) b]);
        bankPanels[(size_t) b]->applyPaletteColours();
        bankPanels[(size_t) b]->refreshResonatorSelectionStyle();
        bankPanels[(size_t) b]->repaint();
    }

    titleLabel.setText ("Vorlin V2", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (28.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centredRight);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    canvas.addAndMakeVisible (titleLabel);
    titleLabel.setTooltip (computerKeyboard.describe());
    computerKeyboard.onOctaveChange = [this] { titleLabel.setTooltip (computerKeyboard.describe()); };

    for (int i = 0; i < 3; ++i)
        themeSelector.addItem (themeNames[i], i + 1);
    themeSelector.setComponentID (VorlinStyle::noArrow);
    themeSelector.setColour (juce::ComboBox::arrowColourId, juce::Colours::transparentBlack);
    themeSelector.setSelectedId (skin.theme == SkinThemes::studioLight ? 2 : skin.theme == SkinThemes::slateContrast ? 3 : 1,
                                 juce::dontSendNotification);
    themeSelector.onChange = [this] { chooseTheme(); };
    canvas.addAndMakeVisible (themeSelector);

    canvas.addAndMakeVisible (presetHeader);
    // The Save As dialog opens inside the window, unscaled, over the canvas.
    presetHeader.setDialogParent (this);
    presetHeader.onFromRecording = [this] { recordingFit.chooseFile(); };
    canvas.addAndMakeVisible (tuningMenu);
    tuningMenu.setDialogParent (this);
    canvas.addAndMakeVisible (midiMappings);
    canvas.addAndMakeVisible (historyButtons);
    lookAndFeel.onPopupMenuClosed = [safe = juce::Component::SafePointer<VorlinV2AudioProcessorEditor> (this)]
    {
        if (safe != nullptr)
            safe->returnKeyboardFocus();
    };

    updateButton.setVisible (false);
    updateButton.setComponentID (VorlinStyle::noticeButton);
    applyUpdateButtonColours();
    updateButton.onClick = [] { UpdateChecker::openProductPage(); };
    canvas.addChildComponent (updateButton);

    // The modules in the order vibrato, mod route, peak, noise, envelopes,
    // delay, master, LFO, scope, meter, limiter, filters, matrix.
    const auto addModule = [this] (int moduleIndex)
    {
        const auto& m = modules[moduleIndex];
        if (m.title >= 0)
            canvas.addAndMakeVisible (moduleTitles[(size_t) m.title]);
        for (int k = m.firstKnob; k < m.firstKnob + m.numKnobs; ++k)
            buildKnob (k);
    };
    for (int t = 0; t < 5; ++t)
    {
        auto& title = moduleTitles[(size_t) t];
        title.setText (moduleTitleTexts[t], juce::dontSendNotification);
        title.setFont (juce::Font (12.0f, juce::Font::bold));
        title.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.7f));
        title.setInterceptsMouseClicks (false, false);
    }

    addModule (0);
    addModule (1);
    modRouteSelector.addItemList ({ "RING 1 > 2 > 3", "RING 1 + 2 > 3", "FM 1 > 2 > 3", "FM 1 + 2 > 3" }, 1);
    canvas.addAndMakeVisible (modRouteSelector);
    if (auto* param = context.parameter ("modRouteMode"))
        bindings.push_back (std::make_unique<ComboBoxBinding> (context.bindings, *param, modRouteSelector));
    addModule (2);
    addModule (3);
    canvas.addAndMakeVisible (envelopeEditor);
    addModule (4);
    addModule (5);
    canvas.addAndMakeVisible (lfoEditor);
    canvas.addAndMakeVisible (scope);
    canvas.addAndMakeVisible (meter);

    limiterButton.setClickingTogglesState (true);
    limiterButton.setComponentID (VorlinStyle::limiterButton);
    limiterButton.setTooltip ("Safety limiter: fast gain reduction, gentle release and soft clipping.");
    canvas.addAndMakeVisible (limiterButton);
    if (auto* param = context.parameter ("limiterEnabled"))
        bindings.push_back (std::make_unique<ButtonBinding> (context.bindings, *param, limiterButton));

    canvas.addAndMakeVisible (filter1);
    canvas.addAndMakeVisible (filter2);
    canvas.addAndMakeVisible (matrixEditor);
    showModulationOnDestinations();

    setWantsKeyboardFocus (true);

    updateChecker.checkForUpdate ([safe = juce::Component::SafePointer<VorlinV2AudioProcessorEditor> (this)] (bool available, juce::String version)
    {
        if (available && safe != nullptr)
            safe->showAvailableUpdate (version);
    });

    auto size = canvasSize;
    if (processorRef.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect ({ 0, 0, size.x, size.y }))
            size = EditorLayout::fitToScreen (canvasSize, display->userArea);

    setSize (size.x, size.y);
    const auto limits = EditorLayout::sizeLimits (canvasSize, size);
    setResizable (true, true);
    setResizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
    getConstrainer()->setFixedAspectRatio (limits.aspect);

    applyThemeAppearance();

    repaintStats = RepaintStats::fromEnvironment();
    if (repaintStats != nullptr)
        watchRepaints();
}

void VorlinV2AudioProcessorEditor::showModulationOnDestinations()
{
    using E = ModulationDisplay::Effect;
    for (int b = 0; b < 3; ++b)
    {
        auto& bank = *bankPanels[(size_t) b];
        const auto id = [b] (const char* suffix) { return "b" + juce::String (b + 1) + "_" + suffix; };
        modulationDisplay.add (bank.getTune().slider, bank.getTune(), id ("fine"),
                               { { Mod::bankPitch (b), E::addCents1200 }, { Mod::bankFineTune (b), E::addCents100 } });
        modulationDisplay.add (bank.getLevelKnob(), bank.getLevelKnob(), id ("vol"), { { Mod::bankVolume (b), E::scaleGain } });
        modulationDisplay.add (bank.getVibrato().slider, bank.getVibrato(), id ("vibrato"),
                               { { Mod::bankVibratoDepth (b), E::addUnits } });
        modulationDisplay.add (bank.getExciter().slider, bank.getExciter(), id ("peakNoise"), { { Mod::noiseVolume, E::scaleNoise } });
    }
    for (int f = 0; f < 2; ++f)
    {
        auto& knob = getFilterEditor (f).getCutoffKnob();
        modulationDisplay.add (knob, knob, "sharedFilter" + juce::String (f + 1) + "_cutoff", { { Mod::filterCutoff (f), E::octaves4 } });
    }
    modulationDisplay.add (getKnob (7), getKnob (7), "modRouteAmountA", { { Mod::modA, E::addUnits } });
    modulationDisplay.add (getKnob (8), getKnob (8), "modRouteAmountB", { { Mod::modB, E::addUnits } });
}

void VorlinV2AudioProcessorEditor::watchRepaints()
{
    auto& stats = *repaintStats;
    // The canvas fills the window: its paints are the window's.
    stats.watch (canvas, "window");
    for (int b = 0; b < 3; ++b)
    {
        stats.watch (*bankPanels[(size_t) b], "bank " + juce::String (b + 1));
        stats.watch (bankPanels[(size_t) b]->getResponse(), "bank " + juce::String (b + 1) + " response");
    }
    stats.watch (filter1, "filter 1");
    stats.watch (filter2, "filter 2");
    stats.watch (matrixEditor, "matrix");
    stats.watch (lfoEditor, "lfo");
    stats.watch (envelopeEditor, "envelopes");
    stats.watch (scope, "scope");
    stats.watch (meter, "meter");
    stats.watch (presetHeader, "preset header");
    stats.watch (limiterButton, "limiter");
    for (int k = 0; k < numKnobs; ++k)
        stats.watch (knobs[(size_t) k].slider, juce::String ("knob ") + knobSpecs[k].controlName);
}

void VorlinV2AudioProcessorEditor::showAvailableUpdate (const juce::String& version)
{
    updateButton.setButtonText ("Update to v" + version);
    updateButton.setVisible (true);
    // It covers the theme selector: in front of it, whatever was added or
    // brought forward since.
    updateButton.toFront (false);
    resized();
}

void VorlinV2AudioProcessorEditor::applyUpdateButtonColours()
{
    updateButton.setColour (juce::TextButton::buttonColourId, skin.colourFor (SkinThemes::Name::accent, juce::Colour (0xff34d1ff)));
    const auto text = skin.colourFor (SkinThemes::Name::background, juce::Colours::black);
    updateButton.setColour (juce::TextButton::textColourOffId, text);
    updateButton.setColour (juce::TextButton::textColourOnId, text);
}

bool VorlinV2AudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && RecordingFitController::isAudioFile (files[0]);
}

void VorlinV2AudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files))
        recordingFit.fit (juce::File (files[0]));
}

VorlinV2AudioProcessorEditor::~VorlinV2AudioProcessorEditor()
{
    frameClock.stop();
    // Its callback would come after the editor is gone.
    presetHeader.closeDialogs();
    tuningMenu.closeDialogs();
    controlMenu.closeDialogs();
    lookAndFeel.onPopupMenuClosed = nullptr;
    // No key change will come to end these notes.
    computerKeyboard.releaseAll();
    // Unhook the canvas first: detaching the look-and-feel then reaches no
    // control (JUCE would rebuild every combo box's label on the way out).
    removeChildComponent (&canvas);
    setLookAndFeel (nullptr);
}

void VorlinV2AudioProcessorEditor::buildKnob (int index)
{
    auto& knob = knobs[(size_t) index];
    const auto& entry = knobSpecs[index];
    knob.slider.setPopupDisplayEnabled (true, true, this, 2000);
    knob.slider.setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, true);
    canvas.addAndMakeVisible (knob.slider);
    if (auto* param = context.parameter (entry.parameterId))
    {
        knob.slider.setTooltip (param->getName (64));
        bindings.push_back (std::make_unique<SliderBinding> (context.bindings, *param, knob.slider));
    }

    knob.label.setText (entry.label, juce::dontSendNotification);
    knob.label.setFont (juce::Font (10.0f, juce::Font::bold));
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.6f));
    knob.label.setInterceptsMouseClicks (false, false);
    canvas.addAndMakeVisible (knob.label);
}

//==============================================================================
void VorlinV2AudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (skin.colourFor (SkinThemes::Name::background, juce::Colour (0xff111317)));
    g.addTransform (canvas.getTransform());
    g.setColour (skin.colourFor (SkinThemes::Name::surfaceRaised, juce::Colour (0xff171a21)).withAlpha (0.68f));
    for (const char* name : platedModules)
    {
        const auto r = footerGroupBounds (name);
        if (r.getWidth() > 0 && r.getHeight() > 0)
            g.fillRoundedRectangle ((float) r.getX() + 2.0f, (float) r.getY() + 2.0f, (float) juce::jmax (r.getWidth() - 4, 0),
                                    (float) juce::jmax (r.getHeight() - 4, 0), 6.0f);
    }
}

void VorlinV2AudioProcessorEditor::resized()
{
    canvas.setTransform ({});
    canvas.setBounds (0, 0, canvasSize.x, canvasSize.y);
    const float scale = juce::jmin ((float) getWidth() / (float) canvasSize.x, (float) getHeight() / (float) canvasSize.y);
    canvas.setTransform (juce::AffineTransform::scale (scale));

    const int W = canvasSize.x;
    presetHeader.setBounds (PresetHeader::canvasBounds());
    tuningMenu.setBounds (layout.sectionOr ("header/tuning", TuningMenu::canvasBounds()));
    midiMappings.setBounds (layout.sectionOr ("header/midi-learn", MidiMappingsButton::canvasBounds()));
    historyButtons.setBounds (layout.sectionOr ("header/history", HistoryButtons::canvasBounds()));
    updateButton.setBounds (W - 316, 8, 140, 24);
    themeSelector.setBounds (W - 318, 8, 132, 24);
    titleLabel.setBounds (W - 166, 6, 150, 30);

    layOutModules();

    const auto inset = [] (juce::Rectangle<int> r, int by)
    {
        return juce::Rectangle<int> (r.getX() + by, r.getY() + by, juce::jmax (r.getWidth() - 2 * by, 0), juce::jmax (r.getHeight() - 2 * by, 0));
    };
    envelopeEditor.setBounds (inset (footerGroupBounds ("adsr"), 3));
    lfoEditor.setBounds (inset (footerGroupBounds ("lfo"), 4));
    filter1.setBounds (inset (footerGroupBounds ("filter1"), 4));
    filter2.setBounds (inset (footerGroupBounds ("filter2"), 4));
    matrixEditor.setBounds (inset (footerGroupBounds ("matrix"), 4));

    scope.setBounds (layout.sectionOr ("footer-control/scope-display", footerGroupBounds ("scope")));
    meter.setBounds (layout.sectionOr ("footer-control/output-meter", footerGroupBounds ("meter")));
    limiterButton.setBounds (layout.sectionOr ("footer-control/output-limiter", footerGroupBounds ("limiter")));

    for (int b = 0; b < 3; ++b)
        bankPanels[(size_t) b]->setBounds (EditorLayout::bankBounds (layout, b));
}

void VorlinV2AudioProcessorEditor::layOutModules()
{
    for (const auto& m : modules)
    {
        const auto controls = EditorLayout::moduleControls (m.name, footerGroupBounds (m.name));
        if (m.title >= 0)
            moduleTitles[(size_t) m.title].setBounds (controls.title);
        if (juce::String (m.name) == "fm")
            modRouteSelector.setBounds (controls.selector);
        for (int i = 0; i < m.numKnobs && i < (int) controls.knobs.size(); ++i)
        {
            const int k = m.firstKnob + i;
            auto& knob = knobs[(size_t) k];
            const auto r = layout.sectionOr (juce::String ("footer-control/") + knobSpecs[k].controlName, controls.knobs[(size_t) i]);
            knob.slider.setBounds (r);
            knob.label.setBounds (r.getX(), r.getBottom() + 2, r.getWidth(), 14);
        }
    }
}

juce::Rectangle<int> VorlinV2AudioProcessorEditor::footerGroupBounds (const juce::String& name) const
{
    return EditorLayout::footerGroupBounds (layout, name);
}

juce::Rectangle<int> VorlinV2AudioProcessorEditor::defaultFooterGroup (const juce::String& name) const
{
    return EditorLayout::defaultFooterGroup (layout, name);
}

//==============================================================================
void VorlinV2AudioProcessorEditor::applySkinPalette() { ::applySkinPalette (lookAndFeel, skin); }

void VorlinV2AudioProcessorEditor::applyThemeAppearance()
{
    applySkinPalette();
    applyUpdateButtonColours();

    const bool light = isStudioLight (skin);
    const auto titleColour = light ? skin.colourFor (SkinThemes::Name::text, juce::Colour (0xff142126)) : juce::Colours::white;
    const float moduleTitleAlpha = light ? 0.94f : 0.7f;
    const float smallLabelAlpha = light ? 0.88f : 0.6f;
    // Alphas as the 0-255 byte they become.
    const auto withAlpha = [] (juce::Colour c, float alpha) { return c.withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f)); };

    titleLabel.setColour (juce::Label::textColourId, titleColour);
    for (auto& title : moduleTitles)
        title.setColour (juce::Label::textColourId, withAlpha (titleColour, moduleTitleAlpha));
    for (auto& knob : knobs)
        knob.label.setColour (juce::Label::textColourId, withAlpha (titleColour, smallLabelAlpha));

    for (auto& bank : bankPanels)
    {
        bank->applyPaletteColours();
        bank->refreshResonatorSelectionStyle();
        bank->repaint();
    }

    canvas.sendLookAndFeelChange();
    canvas.repaint();
    repaint();
}

void VorlinV2AudioProcessorEditor::chooseTheme()
{
    skin.changeTheme (themeSelector.getText());
    layout.theme = skin.theme;
    layout.palette = skin.palette;
    applyThemeAppearance();
}

//==============================================================================
void VorlinV2AudioProcessorEditor::onFrameClock()
{
    if (getPeer() == nullptr)
        return;
    const int wait = onFrame (juce::Time::getMillisecondCounterHiRes());
    if (wait != frameClock.periodMs())
        frameClock.start (wait);
}

int VorlinV2AudioProcessorEditor::onFrame (double nowMs)
{
    keepKeyboardFocus();
    const bool moved = refreshDisplays();
    tooltips.tick (nowMs);
    return pacer.next (nowMs, moved);
}

void VorlinV2AudioProcessorEditor::keepKeyboardFocus()
{
    // The standalone window's keys belong to the instrument: whenever the
    // window is active and its focus rests on the window itself (as JUCE
    // leaves it after activation), hand it to the editor, so that typing
    // plays without a click first. In a host the host decides.
    // Cheap checks first: on X, isShowing() (is the window minimised?) and
    // asking the peer for the focus are round trips to the server, too
    // dear for every refresh of an idle window.
    if (processorRef.wrapperType != juce::AudioProcessor::wrapperType_Standalone || ! juce::Process::isForegroundProcess())
        return;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && focused != getTopLevelComponent())
        return;
    auto* peer = getPeer();
    if (peer != nullptr && isShowing() && peer->isFocused())
        grabKeyboardFocus();
}

//==============================================================================
bool VorlinV2AudioProcessorEditor::refreshDisplays()
{
    const auto step = [this] (RefreshStep s)
    {
        if (onRefreshStep)
            onRefreshStep (s);
    };

    bool moved = context.bindings.poll();
    step (RefreshStep::controls);

    const int voice = context.representativeVoice();
    moved |= voice >= 0;
    const double sampleRate = context.sampleRate();
    for (auto& bank : bankPanels)
        bank->refreshDisplay (voice, sampleRate);
    step (RefreshStep::banks);

    lfoEditor.refresh();
    step (RefreshStep::lfo);
    // The displays repaint only what their new data changes.
    filter1.refresh();
    filter2.refresh();
    step (RefreshStep::filters);

    context.copyScope (scopeSamples);
    scope.setData (scopeSamples, context.cpuLoad());
    step (RefreshStep::scope);

    // Below the meter's floor (-60 dBFS) a tail shows nothing more.
    const float left = context.meterLeft(), right = context.meterRight();
    moved |= juce::jmax (left, right) > 0.001f;
    meter.setLevels (left, right);
    step (RefreshStep::meter);

    matrixEditor.refresh();
    modulationDisplay.refresh (voice);
    step (RefreshStep::matrix);
    envelopeEditor.refresh();
    step (RefreshStep::envelopes);

    presetHeader.refresh();
    tuningMenu.refresh();
    context.serviceMidiLearn (juce::Time::getMillisecondCounterHiRes());
    midiMappings.refresh();
    editPresses.tick();
    historyButtons.refresh();
    step (RefreshStep::presetHeader);

    if (repaintStats != nullptr)
        repaintStats->tick();
    return moved;
}

//==============================================================================
bool VorlinV2AudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Before the notes: Z is a key of the lower octave.
    if (historyKey (key))
        return true;
    return computerKeyboard.keyPressed (key);
}

bool VorlinV2AudioProcessorEditor::historyKey (const juce::KeyPress& key)
{
    const auto command = juce::ModifierKeys::commandModifier;
    const auto commandShift = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;
    bool done = false;
    if (key == juce::KeyPress ('z', command, 0))
        done = context.history.undo() || true;
    else if (key == juce::KeyPress ('z', commandShift, 0) || key == juce::KeyPress ('y', command, 0))
        done = context.history.redo() || true;
    if (done)
        historyButtons.refresh();
    return done;
}

void VorlinV2AudioProcessorEditor::returnKeyboardFocus()
{
    // A menu window that had the keyboard leaves it nowhere when no window
    // manager hands it back. A text field (the value dialog) keeps it.
    if (! isShowing() || dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return;
    if (auto* peer = getPeer(); peer != nullptr && ! peer->isFocused())
        peer->grabFocus();
    grabKeyboardFocus();
}

bool VorlinV2AudioProcessorEditor::keyStateChanged (bool)
{
    computerKeyboard.keyStateChanged();
    // A note from the keys shows at the busy rate, not one idle period late.
    pacer.wake (juce::Time::getMillisecondCounterHiRes());
    if (frameClock.periodMs() != FramePacer::busyMs)
        frameClock.start (FramePacer::busyMs);
    return false;
}

void VorlinV2AudioProcessorEditor::focusLost (FocusChangeType)
{
    // Focus inside the window (a child) still brings keys here.
    if (! hasKeyboardFocus (true))
        computerKeyboard.releaseAll();
}

void VorlinV2AudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType)
{
    if (! hasKeyboardFocus (true))
        computerKeyboard.releaseAll();
}
