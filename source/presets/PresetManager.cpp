#include "presets/PresetManager.h"

#include "BinaryData.h"
#include "presets/PlainXml.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace
{
const juce::String factoryPrefix ("Factory/");
const juce::Identifier routeVersionId ("vorlinFilterRouteVersion");
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// Menu order: code point by code point after upper-casing both; "_" sorts
// after the letters, unlike with lower-casing.
bool lessIgnoringCase (const juce::String& a, const juce::String& b)
{
    return a.toUpperCase().compare (b.toUpperCase()) < 0;
}

// "Category/Name" for every embedded preset, from the resource file names
// ("Category__Name.xml"); the default skin drops out by its extension.
juce::StringArray factoryNames()
{
    juce::StringArray names;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto name = PresetManager::factoryNameOfFile (juce::String::fromUTF8 (BinaryData::originalFilenames[i]));
        if (name.isNotEmpty())
            names.add (name);
    }
    return names;
}

std::unique_ptr<juce::XmlElement> parseFactoryPreset (const juce::String& fileName)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (juce::String::fromUTF8 (BinaryData::originalFilenames[i]) != fileName)
            continue;

        int size = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        if (data == nullptr || size <= 0)
            return {};
        return PresetManager::parseXml (juce::String::fromUTF8 (data, size));
    }
    return {};
}

juce::StringArray splitSegments (const juce::String& name, const char* separators)
{
    juce::StringArray segments;
    juce::String current;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (juce::CharPointer_ASCII (separators).indexOf (*p) >= 0)
        {
            segments.add (current);
            current.clear();
        }
        else
        {
            current += juce::String::charToString (*p);
        }
    }
    segments.add (current);
    return segments;
}

void sortTree (PresetItem& node)
{
    std::stable_sort (node.children.begin(), node.children.end(), [] (const PresetItem& a, const PresetItem& b)
    {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return lessIgnoringCase (a.name, b.name);
    });
    for (auto& child : node.children)
        sortTree (child);
}

bool repeatsAProperty (const juce::ValueTree& tree)
{
    // Identifiers are pooled: equal names share one address.
    std::vector<const void*> names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back (tree.getPropertyName (i).getCharPointer().getAddress());
    std::sort (names.begin(), names.end());
    if (std::adjacent_find (names.begin(), names.end()) != names.end())
        return true;

    for (const auto& child : tree)
        if (repeatsAProperty (child))
            return true;
    return false;
}

// JUCE 7's number reader keeps an exponent's digits in an int: ten digits or
// more overflow it (undefined; in practice a wrapped, wrong exponent). Such a
// number means 0 or an infinity, and is handed over as that. The scan follows
// the reader: blanks, a sign, digits with at most one point, then the exponent.
juce::var withExponentJuceCanRead (const juce::var& value)
{
    if (! value.isString())
        return value;
    const auto text = value.toString();
    auto s = text.getCharPointer().findEndOfWhitespace();
    const auto start = s;
    if (*s == '-' || *s == '+')
        ++s;
    for (bool point = false; s.isDigit() || (*s == '.' && ! point); ++s)
        point = point || *s == '.';
    if (*s != 'e' && *s != 'E')
        return value;
    const auto mantissaEnd = s;
    const bool negativeExponent = *++s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    while (*s == '0')
        ++s;
    int digits = 0;
    for (; s.isDigit(); ++s)
        ++digits;
    if (digits < 10)
        return value;
    const double mantissa = juce::String (start, mantissaEnd).getDoubleValue();
    if (mantissa == 0.0 || negativeExponent)
        return std::copysign (0.0, mantissa);
    return std::copysign (std::numeric_limits<double>::infinity(), mantissa);
}

bool valuesMatch (const juce::Identifier& name, const juce::var& a, const juce::var& b)
{
    if (a == b)
        return true;
    // Parameters hold floats: a value read from a file as text and the same
    // value written back by the parameter are one value.
    if (name != valueProperty || a.isVoid() || b.isVoid())
        return false;
    return (float) a.toString().getDoubleValue() == (float) b.toString().getDoubleValue();
}
} // namespace

juce::String PresetManager::factoryFileName (const juce::String& categoryAndName)
{
    return categoryAndName.replace ("/", "__") + ".xml";
}

juce::String PresetManager::factoryNameOfFile (const juce::String& fileName)
{
    if (! fileName.endsWithIgnoreCase (".xml"))
        return {};
    return fileName.dropLastCharacters (4).replace ("__", "/");
}

void PresetManager::migrateFilterRoutes (juce::ValueTree& tree)
{
    const bool hasVersion = tree.hasProperty (routeVersionId);

    auto isRouteParam = [] (const juce::ValueTree& child)
    {
        return child.hasType (paramType) && child.hasProperty (idProperty) && child.hasProperty (valueProperty)
               && child[idProperty].toString().matchesWildcard ("b?_sharedFilter", false);
    };

    for (const auto& child : tree)
        if (isRouteParam (child) && (float) child[valueProperty].toString().getDoubleValue() < 0.0f)
            return;

    if (hasVersion)
        return;

    for (auto child : tree)
    {
        if (! isRouteParam (child))
            continue;
        const double old = child[valueProperty].toString().getDoubleValue();
        const double route = old <= 1.0 ? -1.0 : (old <= 2.0 ? 1.0 : 0.0);
        child.setProperty (valueProperty, route, nullptr);
    }
    tree.setProperty (routeVersionId, 1, nullptr);
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : apvts (state)
{
    getPresetDirectory().createDirectory();
}

juce::File PresetManager::getPresetDirectory()
{
    juce::String home;
    const char* env = std::getenv ("HOME");
    if (env != nullptr && *env != 0)
        home = juce::String::fromUTF8 (env);
    else if (const passwd* pw = getpwuid (getuid()); pw != nullptr && pw->pw_dir != nullptr)
        home = juce::String::fromUTF8 (pw->pw_dir);

    // Built by hand: juce::File would expand a leading "~" through HOME again.
    juce::String base = "/";
    if (home.startsWithChar ('/'))
        base = home;
    else if (home.isNotEmpty())
        base = juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + home;

    return juce::File (base.trimCharactersAtEnd ("/") + "/.local/share/Vorlin V2/Presets");
}

bool PresetManager::isSafePresetName (const juce::String& presetName)
{
    if (presetName.isEmpty() || presetName.containsChar ('\\'))
        return false;

    for (const auto& segment : splitSegments (presetName, "/"))
        if (segment.isEmpty() || segment == "." || segment == "..")
            return false;

    // Belt and braces: the path must still lie below the folder.
    return fileForName (presetName).isAChildOf (getPresetDirectory());
}

juce::File PresetManager::fileForName (const juce::String& presetName)
{
    // Not getChildFile: it treats a leading "/" or "~" as a path of its own.
    return juce::File (getPresetDirectory().getFullPathName() + "/" + presetName + ".xml");
}

juce::StringArray PresetManager::getAvailablePresets() const
{
    const auto factory = factoryNames();
    juce::StringArray result;

    const auto dir = getPresetDirectory();
    if (dir.isDirectory())
    {
        for (const auto& file : dir.findChildFiles (juce::File::findFiles, true, "*.xml", juce::File::FollowSymlinks::noCycles))
        {
            const auto name = file.getRelativePathFrom (dir).dropLastCharacters (4);
            // A user file that shadows a factory name in any case is hidden;
            // a name that load would refuse is not offered.
            if (! factory.contains (name, true) && isSafePresetName (name))
                result.add (name);
        }
    }

    for (const auto& name : factory)
        if (! result.contains (factoryPrefix + name))
            result.add (factoryPrefix + name);

    std::stable_sort (result.begin(), result.end(), lessIgnoringCase);
    return result;
}

PresetItem PresetManager::getPresetTree() const
{
    PresetItem root;
    root.name = "Presets";
    root.isFolder = true;

    for (const auto& presetName : getAvailablePresets())
    {
        const auto segments = splitSegments (presetName, "/\\");
        auto* node = &root;
        for (int i = 0; i < segments.size(); ++i)
        {
            const auto& segment = segments[i];
            auto found = std::find_if (node->children.begin(), node->children.end(),
                                       [&] (const PresetItem& c) { return c.name == segment; });
            if (found == node->children.end())
            {
                PresetItem item;
                item.name = segment;
                item.isFolder = i < segments.size() - 1;
                if (! item.isFolder)
                    item.presetName = presetName;
                node->children.push_back (std::move (item));
                node = &node->children.back();
            }
            else
            {
                node = &*found;
            }
        }
    }

    sortTree (root);
    return root;
}

juce::String PresetManager::getDisplayName (const juce::String& presetName)
{
    const auto segment = presetName.fromLastOccurrenceOf ("/", false, false);

    int digits = 0;
    while (digits < segment.length() && segment[digits] >= '0' && segment[digits] <= '9')
        ++digits;

    if ((digits == 2 || digits == 3) && juce::CharacterFunctions::isWhitespace (segment[digits]))
        return segment.substring (digits).trimStart();

    return segment;
}

void PresetManager::loadPreset (const juce::String& presetName)
{
    if (! isSafePresetName (presetName))
        return;

    std::unique_ptr<juce::XmlElement> xml;
    if (presetName.startsWith (factoryPrefix))
    {
        xml = parseFactoryPreset (factoryFileName (presetName.substring (factoryPrefix.length())));
    }
    else
    {
        const auto file = fileForName (presetName);
        if (file.existsAsFile())
            xml = parseXml (file.loadFileAsString());
    }

    if (xml == nullptr)
        return;

    auto tree = stateTreeFromXml (*xml);
    if (! tree.isValid())
        return;

    migrateFilterRoutes (tree);

    replaceParameterState (tree);
    setCurrentPresetName (presetName);

    if (onPresetLoaded)
        onPresetLoaded (tree);
    if (onAfterLoad)
        onAfterLoad (tree);
}

void PresetManager::savePreset (const juce::String& presetName)
{
    if (! isSafePresetName (presetName))
        return;

    const auto file = fileForName (presetName);
    file.getParentDirectory().createDirectory();

    auto copy = apvts.copyState();
    copy.setProperty (routeVersionId, 1, nullptr);
    if (onBeforeSave)
        onBeforeSave (copy);

    if (const auto xml = copy.createXml())
    {
        juce::MemoryOutputStream text;
        xml->writeTo (text); // default format: two-space indent, CR LF

        // Written beside the target and renamed over it. The temporary name
        // does not end in ".xml", so a leftover never shows up as a preset.
        const auto tempFile = file.getSiblingFile ("." + file.getFileName() + "-"
                                                   + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp");
        juce::TemporaryFile temp (file, tempFile);
        bool written = false;
        {
            juce::FileOutputStream out (temp.getFile());
            if (out.openedOk())
            {
                written = out.write (text.getData(), text.getDataSize());
                out.flush();
                written = written && out.getStatus().wasOk();
            }
        }
        // The stream does not report a short write (disk full, file size
        // limit), so the size on disk decides.
        if (written && temp.getFile().getSize() == (juce::int64) text.getDataSize())
            temp.overwriteTargetFileWithTemporary();
    }

    setCurrentPresetName (presetName);
}

void PresetManager::replaceParameterState (juce::ValueTree tree)
{
    for (auto* p : apvts.processor.getParameters())
    {
        const auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;

        auto child = tree.getChildWithProperty (idProperty, param->paramID);
        if (! child.isValid())
            tree.appendChild (juce::ValueTree (paramType, { { idProperty, param->paramID },
                                                            { valueProperty, apvts.getRawParameterValue (param->paramID)->load() } }),
                              nullptr);
        else if (! child.hasProperty (valueProperty))
            child.setProperty (valueProperty, param->convertFrom0to1 (param->getDefaultValue()), nullptr);
    }

    // Text that reads as NaN ("nan") would pass through the parameter, whose
    // limits are comparisons, and reach the sound: the default instead. The
    // framework applies every child that names a parameter, so all are seen.
    for (auto child : tree)
        if (auto* param = apvts.getParameter (child[idProperty].toString()))
            if (std::isnan ((double) child[valueProperty]))
                child.setProperty (valueProperty, param->convertFrom0to1 (param->getDefaultValue()), nullptr);

    apvts.replaceState (tree);
}

bool PresetManager::isWellFormedUtf8 (const char* text, size_t size)
{
    const auto* s = reinterpret_cast<const unsigned char*> (text);
    const auto* const end = s + size;
    while (s < end && *s != 0)
    {
        const unsigned char lead = *s++;
        if (lead < 0x80)
            continue;
        // Lead bytes and the range of the byte after them that rules out
        // overlong forms, surrogates and code points above U+10FFFF.
        int more = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            more = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            more = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            more = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (end - s < more || s[0] < low || s[0] > high)
            return false;
        for (int i = 1; i < more; ++i)
            if ((s[i] & 0xc0) != 0x80)
                return false;
        s += more;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> PresetManager::parseXml (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    if (! isWellFormedUtf8 (bytes, std::strlen (bytes)))
        return {};

    // The reader recurses once per level: a few thousand levels overflow the
    // stack. The files have two.
    constexpr int maxNesting = 32;
    if (! isPlainXml (bytes, maxNesting))
        return {};

    return juce::parseXML (text);
}

juce::ValueTree PresetManager::stateTreeFromXml (const juce::XmlElement& xml) const
{
    const auto loaded = juce::ValueTree::fromXml (xml);
    if (! loaded.isValid() || repeatsAProperty (loaded))
        return {};

    // Any root name is read, but the live tree keeps the state's own type so
    // that later saves and host state stay "PARAMETERS".
    juce::ValueTree tree (apvts.state.getType());
    tree.copyPropertiesAndChildrenFrom (loaded, nullptr);
    for (auto child : tree)
        if (child.hasProperty (valueProperty))
            child.setProperty (valueProperty, withExponentJuceCanRead (child[valueProperty]), nullptr);
    return tree;
}

void PresetManager::setCurrentPresetName (const juce::String& presetName)
{
    currentPresetName = presetName.isEmpty() ? juce::String ("Default") : presetName;
    referenceState = currentPresetName == "Default" ? juce::ValueTree() : apvts.copyState();
}

bool PresetManager::statesMatch (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (! a.isValid())
        return true;
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties() || a.getNumChildren() != b.getNumChildren())
        return false;

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        const auto* other = b.getPropertyPointer (name);
        if (other == nullptr || ! valuesMatch (name, a[name], *other))
            return false;
    }

    for (int i = 0; i < a.getNumChildren(); ++i)
        if (! statesMatch (a.getChild (i), b.getChild (i)))
            return false;

    return true;
}
