#include "engine/MicroTuning.h"

#include "presets/PlainXml.h"
#include "presets/UserFile.h"

const juce::Identifier MicroTuning::stateType ("TUNING");

namespace
{
const juce::Identifier scaleId ("scale"), scaleNameId ("scaleName"), mappingId ("mapping"), mappingNameId ("mappingName");

// Twelve equal steps of the octave: the scale a mapping alone retunes.
Scala::Scale twelveEqual()
{
    Scala::Scale s;
    for (int k = 1; k <= 12; ++k)
        s.cents.push_back (100.0 * k);
    return s;
}

std::string withName (const std::string& name, const std::string& error)
{
    return name.empty() ? error : name + ", " + error;
}

juce::String fromUtf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }
} // namespace

std::string MicroTuning::apply (const Source& newScale, const Source& newMapping)
{
    if (newScale.text.empty() && newMapping.text.empty())
    {
        setStandard();
        return {};
    }

    Scala::Scale parsedScale = twelveEqual();
    if (! newScale.text.empty())
    {
        auto parsed = Scala::parseScale (newScale.text);
        if (! parsed.ok())
            return withName (newScale.name, parsed.error);
        parsedScale = std::move (*parsed.value);
    }

    Scala::KeyboardMapping parsedMapping = Scala::standardMapping();
    if (! newMapping.text.empty())
    {
        auto parsed = Scala::parseMapping (newMapping.text);
        if (! parsed.ok())
            return withName (newMapping.name, parsed.error);
        parsedMapping = std::move (*parsed.value);
    }

    scale = newScale;
    mapping = newMapping;
    scaleDescription = newScale.text.empty() ? std::string() : parsedScale.description;
    exchange.publish (TuningTable::fromScala (parsedScale, parsedMapping));
    ++version;
    return {};
}

std::string MicroTuning::setScale (const Source& newScale) { return apply (newScale, mapping); }
std::string MicroTuning::setMapping (const Source& newMapping) { return apply (scale, newMapping); }

void MicroTuning::setStandard()
{
    scale = {};
    mapping = {};
    scaleDescription.clear();
    exchange.publish (TuningTable::standard());
    ++version;
}

bool MicroTuning::textOf (const juce::MemoryBlock& bytes, std::string& text, std::string& why)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();

    // Control characters have no place in these files, and the saved state
    // could not carry them as XML text.
    int line = 1;
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = (unsigned char) data[i];
        if (c == '\n')
            ++line;
        else if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7f)
        {
            why = "line " + std::to_string (line) + ": a control character (" + std::to_string (c) + "): this is not a text file";
            return false;
        }
    }

    if (isWellFormedUtf8 (data, size))
    {
        text.assign (data, size);
        return true;
    }
    // Latin-1: each byte is the code point of the same number.
    text.clear();
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = (unsigned char) data[i];
        if (c < 0x80)
            text += (char) c;
        else
        {
            text += (char) (0xc0 | (c >> 6));
            text += (char) (0x80 | (c & 0x3f));
        }
    }
    return true;
}

std::string MicroTuning::loadFile (const juce::File& file, bool isScale)
{
    const auto name = file.getFileName().toStdString();
    juce::String whyNot;
    const auto bytes = UserFile::read (file, UserFile::maxReadSize, &whyNot);
    if (! bytes)
        return name + ": " + whyNot.toStdString();

    Source source { {}, name };
    std::string why;
    if (! textOf (*bytes, source.text, why))
        return withName (name, why);
    // An empty file would read as "none loaded".
    if (source.text.empty())
        return withName (name, "line 1: the file is empty");
    return isScale ? setScale (source) : setMapping (source);
}

std::string MicroTuning::loadScaleFile (const juce::File& file) { return loadFile (file, true); }
std::string MicroTuning::loadMappingFile (const juce::File& file) { return loadFile (file, false); }

juce::String MicroTuning::displayName() const
{
    if (isStandard())
        return "Standard";
    const auto stem = [] (const std::string& name) { return fromUtf8 (name).upToLastOccurrenceOf (".", false, false); };
    const auto scaleName = scale.text.empty() ? juce::String ("12-TET") : stem (scale.name);
    return mapping.text.empty() ? scaleName : scaleName + " + " + stem (mapping.name);
}

juce::ValueTree MicroTuning::toState() const
{
    if (isStandard())
        return {};
    juce::ValueTree tree (stateType);
    if (! scale.text.empty())
    {
        tree.setProperty (scaleId, fromUtf8 (scale.text), nullptr);
        tree.setProperty (scaleNameId, fromUtf8 (scale.name), nullptr);
    }
    if (! mapping.text.empty())
    {
        tree.setProperty (mappingId, fromUtf8 (mapping.text), nullptr);
        tree.setProperty (mappingNameId, fromUtf8 (mapping.name), nullptr);
    }
    return tree;
}

bool MicroTuning::restoreState (const juce::ValueTree& tree)
{
    if (! tree.isValid())
    {
        setStandard();
        return true;
    }
    const Source newScale { tree[scaleId].toString().toStdString(), tree[scaleNameId].toString().toStdString() };
    const Source newMapping { tree[mappingId].toString().toStdString(), tree[mappingNameId].toString().toStdString() };
    if (apply (newScale, newMapping).empty())
        return true;
    setStandard();
    return false;
}
