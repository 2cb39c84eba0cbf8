#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One node of the preset menu: a folder, or a leaf that names a preset.
struct PresetItem
{
    juce::String name;       // one path segment
    juce::String presetName; // full preset name for a leaf, empty for a folder
    bool isFolder = false;
    std::vector<PresetItem> children;
};

// The preset library: names, lists, loads and saves presets. Factory presets
// are embedded resources addressed as "Factory/<category>/<name>"; user
// presets are XML files below the user's preset folder, addressed by their
// path relative to it without ".xml". Message thread only (the saved-state
// restore calls setCurrentPresetName). Failures are silent.
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& state);

    static juce::File getPresetDirectory();

    // Every preset the library offers, user files and factory presets, as
    // the menus list them. Reads no instance state: a CLAP host's preset
    // indexer asks without an instance.
    static juce::StringArray getAvailablePresets();
    // The embedded factory presets, "Factory/<category>/<name>".
    static juce::StringArray getFactoryPresetNames();
    PresetItem getPresetTree() const;
    static juce::String getDisplayName (const juce::String& presetName);

    void loadPreset (const juce::String& presetName);
    // True only when the file was written; the name becomes current either way.
    bool savePreset (const juce::String& presetName);
    void setCurrentPresetName (const juce::String& presetName);

    const juce::String& getCurrentPresetName() const noexcept { return currentPresetName; }
    const juce::ValueTree& getReferenceState() const noexcept { return referenceState; }

    // Replaces the parameter state with the tree. Each parameter without a
    // PARAM child keeps its present value and gets a child; a child without
    // "value" means the default. (JUCE 7's replaceState alone would reset
    // the first to defaults and leave the second without a value.)
    void replaceParameterState (juce::ValueTree tree);

    // The state tree a preset file or a saved state describes, typed as the
    // parameter state whatever the root's name; invalid when an element
    // carries one attribute twice (JUCE's reader accepts that, and the tree
    // then holds both: the parameter takes the first, a save writes the
    // last) or an attribute named "base64:..." (which JUCE decodes as binary
    // data of a size the text gives: gigabytes, or an exception).
    // A "value" with an exponent of ten digits or more, which JUCE's number
    // reader would overflow on, arrives as the 0 or infinity it means.
    juce::ValueTree stateTreeFromXml (const juce::XmlElement& xml) const;
    static juce::ValueTree stateTreeFromXml (const juce::XmlElement& xml, const juce::Identifier& type);

    // Factory presets are resources named "Category__Name.xml" for the preset
    // "Factory/Category/Name": two underscores stand for the folder separator.
    // Both directions take and give the name without "Factory/"; a file name
    // not ending in ".xml" names no preset (empty).
    static juce::String factoryFileName (const juce::String& categoryAndName);
    static juce::String factoryNameOfFile (const juce::String& fileName);

    // The route parameters once stored 0..3 (0 and 1 filter 1, 2 filter 2,
    // 3 both) and now store -1..1. A negative value or the version attribute
    // marks a tree that already uses the current encoding; older trees are
    // rewritten and marked.
    static void migrateFilterRoutes (juce::ValueTree& tree);

    // True when the name stays inside the preset folder once it becomes a
    // path: non-empty "/"-separated segments, none of them "." or "..". A
    // backslash is an ordinary character on Linux. Load and save refuse
    // every other name.
    static bool isSafePresetName (const juce::String& presetName);

    // How a file or folder name is shown and named: its bytes as UTF-8, each
    // byte that is not part of a well-formed sequence as U+FFFD.
    static juce::String shownName (const std::string& bytes);

    // The user file a preset name stands for, as a path in raw bytes. Each
    // segment names the entry of that text, or else the first entry (in
    // byte order) whose shown name it is, so that a name that is not UTF-8
    // loads and saves under the form the list shows.
    static std::string pathForName (const juce::String& presetName);

    // Equality of two state trees as the saved state understands it: same
    // type, same properties (any order) with equal values, same children in
    // the same order, recursively. A parameter's "value" compares at the
    // parameter's own float precision, so "0.93" from a file equals the
    // 0.93f a control wrote back.
    static bool statesMatch (const juce::ValueTree& a, const juce::ValueTree& b);

    std::function<void (const juce::ValueTree&)> onPresetLoaded;
    std::function<void (juce::ValueTree&)> onBeforeSave;
    std::function<void (const juce::ValueTree&)> onAfterLoad;

private:
    juce::AudioProcessorValueTreeState& apvts;
    juce::String currentPresetName { "Default" };
    juce::ValueTree referenceState;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
