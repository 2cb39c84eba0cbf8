#include "presets/MidiLearnFile.h"

#include "presets/PlainXml.h"
#include "presets/UserFile.h"
#include "skin/VorlinSkin.h"

namespace
{
const juce::Identifier rootType ("MIDILEARN");
constexpr size_t maxFileSize = 64 * 1024;   // 128 bindings are a few KB
} // namespace

juce::File MidiLearnFile::file()
{
    return VorlinSkin::skinFile().getSiblingFile ("MidiLearn.xml");
}

juce::ValueTree MidiLearnFile::load()
{
    const auto text = UserFile::readText (file(), maxFileSize);
    if (! text)
        return {};
    const auto xml = parseXml (*text);
    if (xml == nullptr || ! xml->hasTagName (rootType.toString()))
        return {};
    return juce::ValueTree::fromXml (*xml);
}

bool MidiLearnFile::save (const juce::ValueTree& bindings)
{
    const auto tree = bindings.isValid() ? bindings : juce::ValueTree (rootType);
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return false;
    const auto text = xml->toString();
    const auto target = file();
    target.getParentDirectory().createDirectory();
    return UserFile::replace (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
