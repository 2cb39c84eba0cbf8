#pragma once

// One panel on a fresh processor, without the editor around it: the
// context a panel gets (parameters, published values, skin) with the
// "Dark Neon" palette and the editor's look-and-feel coloured from it.
// HOME is a scratch folder. Panels made in a test go before the fixture.

#include "ScratchHome.h"
#include "editor/EditorContext.h"
#include "editor/SkinColours.h"
#include "editor/VorlinLookAndFeel.h"
#include "engine/PluginProcessor.h"
#include "skin/VorlinSkin.h"

#include <gtest/gtest.h>

class PanelFixture : public ::testing::Test
{
protected:
    ScratchHome home { "vorlin-panel-home" };
    VorlinV2AudioProcessor processor;
    VorlinSkin skin = themed (SkinThemes::darkNeon);
    EditorContext context { processor, skin, skin };
    VorlinLookAndFeel lookAndFeel;

    PanelFixture() { applySkinPalette (lookAndFeel, skin); }

    static VorlinSkin themed (const char* theme)
    {
        VorlinSkin s;
        s.theme = theme;
        s.palette = VorlinSkin::paletteForTheme (theme);
        return s;
    }

    // The panel at a size, with the look-and-feel, shown (so repaints reach
    // a probe), not on screen.
    void place (juce::Component& panel, int width, int height)
    {
        panel.setLookAndFeel (&lookAndFeel);
        panel.setBounds (0, 0, width, height);
        panel.setVisible (true);
    }

    // A host's change: the parameter's plain value, notifying.
    void hostSets (const juce::String& id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    float plain (const juce::String& id) const
    {
        auto* p = processor.apvts.getParameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : -12345.0f;
    }

    static juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }
};

// Counts a processor's parameter changes and gestures, whoever makes them.
class ParameterWatch : private juce::AudioProcessorListener
{
public:
    explicit ParameterWatch (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ParameterWatch() override { processor.removeListener (this); }

    int changes = 0, gestureStarts = 0, gestureEnds = 0;
    juce::Array<int> changed;   // parameter indices

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes;
        changed.add (index);
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureStarts; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
};
