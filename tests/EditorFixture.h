#pragma once

// An editor on a fresh processor, with HOME at a scratch folder and
// XDG_CONFIG_HOME unset, so the skin file lives in
// HOME/.config/Halvoric Audio/Vorlin V2. No window is opened: snapshots
// paint into images.

#include "ScratchHome.h"
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

class ScopedUnsetEnv
{
public:
    explicit ScopedUnsetEnv (const char* name) : variable (name)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        unsetenv (name);
    }
    ~ScopedUnsetEnv()
    {
        if (previous)
            setenv (variable.c_str(), previous->c_str(), 1);
    }
    ScopedUnsetEnv (const ScopedUnsetEnv&) = delete;
    ScopedUnsetEnv& operator= (const ScopedUnsetEnv&) = delete;

private:
    std::string variable;
    std::optional<std::string> previous;
};

class EditorFixture : public ::testing::Test
{
protected:
    ScratchHome home { "vorlin-editor-home" };
    ScopedUnsetEnv noXdg { "XDG_CONFIG_HOME" };
    const juce::File skinFile = home.home.getChildFile (".config/Halvoric Audio/Vorlin V2/VorlinSkin.json");
    VorlinV2AudioProcessor processor;
    std::unique_ptr<VorlinV2AudioProcessorEditor> editor;

    void TearDown() override { editor.reset(); }

    VorlinV2AudioProcessorEditor& open()
    {
        editor = std::make_unique<VorlinV2AudioProcessorEditor> (processor);
        return *editor;
    }

    void writeSkin (const std::string& text) const
    {
        skinFile.getParentDirectory().createDirectory();
        std::ofstream out (skinFile.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::string skinText() const
    {
        juce::MemoryBlock block;
        if (! skinFile.loadFileAsData (block))
            return "<missing>";
        return block.toString().toStdString();
    }
};
