#include "presets/PresetManager.h"

#include "BinaryData.h"
#include "engine/Parameters.h"
#include "presets/FormerFactoryNames.h"
#include "presets/PlainXml.h"
#include "presets/UserFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <memory>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
        return parseXml (data, (size_t) size);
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

// The names in a folder as raw bytes, in byte order; empty when it cannot
// be read.
std::vector<std::string> entriesOf (const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir (folder.c_str()))
    {
        while (const dirent* entry = ::readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.emplace_back (entry->d_name);
        ::closedir (dir);
    }
    std::sort (names.begin(), names.end());
    return names;
}

// The same with each entry's type as the folder reports it (DT_UNKNOWN
// where the file system does not say).
std::vector<std::pair<std::string, unsigned char>> typedEntriesOf (const std::string& folder)
{
    std::vector<std::pair<std::string, unsigned char>> entries;
    if (DIR* dir = ::opendir (folder.c_str()))
    {
        while (const dirent* entry = ::readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                entries.emplace_back (entry->d_name, entry->d_type);
        ::closedir (dir);
    }
    std::sort (entries.begin(), entries.end());
    return entries;
}

bool endsWith (const std::string& s, const char* suffix)
{
    const auto n = std::strlen (suffix);
    return s.size() >= n && s.compare (s.size() - n, n, suffix) == 0;
}

// Every "*.xml" below the folder that is not a folder itself, as a preset
// name. Links are followed; each folder is read once, so neither a loop of
// links nor many links to one folder multiply the walk.
void collectUserPresets (const std::string& folder, const juce::String& prefix,
                         std::set<std::pair<dev_t, ino_t>>& visited, std::vector<juce::String>& names)
{
    for (const auto& [entry, type] : typedEntriesOf (folder))
    {
        // A regular file needs no stat: only folders and links are looked into.
        if (type == DT_REG)
        {
            if (endsWith (entry, ".xml"))
                names.push_back (prefix + PresetManager::shownName (entry.substr (0, entry.size() - 4)));
            continue;
        }
        const auto path = folder + "/" + entry;
        struct stat st {};
        if (::stat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode))
        {
            if (visited.insert ({ st.st_dev, st.st_ino }).second)
                collectUserPresets (path, prefix + PresetManager::shownName (entry) + "/", visited, names);
        }
        else if (endsWith (entry, ".xml"))
        {
            names.push_back (prefix + PresetManager::shownName (entry.substr (0, entry.size() - 4)));
        }
    }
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

// JUCE's tree reader decodes an attribute named "base64:..." as binary data
// whose size the text gives: "-8.x" asks for 2^64 - 8 bytes (an exception
// or a crash), "2000000000.x" for 2 GB. The instrument never writes one.
bool hasBinaryAttribute (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i).startsWith ("base64:"))
            return true;
    for (const auto* child : element.getChildIterator())
        if (hasBinaryAttribute (*child))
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
    if (presetName.isEmpty())
        return false;

    for (const auto& segment : splitSegments (presetName, "/"))
        if (segment.isEmpty() || segment == "." || segment == "..")
            return false;

    // Belt and braces: the path must still lie below the folder. Built by
    // hand: getChildFile treats a leading "/" or "~" as a path of its own.
    const auto folder = getPresetDirectory();
    return juce::File (folder.getFullPathName() + "/" + presetName + ".xml").isAChildOf (folder);
}

juce::String PresetManager::shownName (const std::string& bytes)
{
    juce::String shown;
    std::string run; // well-formed bytes not yet appended
    for (size_t i = 0; i < bytes.size();)
    {
        const auto lead = (unsigned char) bytes[i];
        const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        if (lead != 0 && i + length <= bytes.size() && isWellFormedUtf8 (bytes.data() + i, length))
        {
            run.append (bytes, i, length);
            i += length;
            continue;
        }
        shown += juce::String::fromUTF8 (run.data(), (int) run.size()) + juce::String::charToString ((juce::juce_wchar) 0xfffd);
        run.clear();
        ++i;
    }
    return shown + juce::String::fromUTF8 (run.data(), (int) run.size());
}

std::string PresetManager::pathForName (const juce::String& presetName)
{
    auto path = getPresetDirectory().getFullPathName().toStdString();
    const auto segments = splitSegments (presetName, "/");
    for (int i = 0; i < segments.size(); ++i)
    {
        const auto wanted = (segments[i] + (i == segments.size() - 1 ? ".xml" : "")).toStdString();
        auto entry = wanted;
        struct stat st {};
        if (::lstat ((path + "/" + wanted).c_str(), &st) != 0 && segments[i].containsChar ((juce::juce_wchar) 0xfffd))
        {
            for (const auto& candidate : entriesOf (path))
                if (shownName (candidate).toStdString() == wanted)
                {
                    entry = candidate;
                    break;
                }
        }
        path += "/" + entry;
    }
    return path;
}

juce::StringArray PresetManager::getFactoryPresetNames()
{
    juce::StringArray names;
    for (const auto& name : factoryNames())
        names.add (factoryPrefix + name);
    names.sort (true);
    return names;
}

juce::StringArray PresetManager::getAvailablePresets()
{
    const auto factory = factoryNames();
    juce::StringArray result;

    const auto dir = getPresetDirectory().getFullPathName().toStdString();
    struct stat st {};
    if (::stat (dir.c_str(), &st) == 0 && S_ISDIR (st.st_mode))
    {
        std::set<std::pair<dev_t, ino_t>> visited { { st.st_dev, st.st_ino } };
        std::vector<juce::String> names;
        collectUserPresets (dir, {}, visited, names);

        // Two names that are not UTF-8 can show alike: listed once.
        std::set<juce::String> factoryUpper;
        for (const auto& name : factory)
            factoryUpper.insert (name.toUpperCase());
        std::set<juce::String> listed;
        result.ensureStorageAllocated ((int) names.size() + factory.size());
        for (const auto& name : names)
        {
            // A user file that shadows a factory name in any case is hidden;
            // a name that load would refuse is not offered. The walk gives
            // only non-empty segments without "." and "..", so the path
            // check (which builds the folder's path for each name) is left
            // to names with a character that could still lead out.
            const bool plain = ! name.containsChar ('\\') && ! name.startsWithChar ('~');
            if (factoryUpper.count (name.toUpperCase()) == 0 && (plain || isSafePresetName (name)) && listed.insert (name).second)
                result.add (name);
        }
    }

    std::set<juce::String> present (result.begin(), result.end());
    for (const auto& name : factory)
        if (present.count (factoryPrefix + name) == 0)
            result.add (factoryPrefix + name);

    // Sorted by upper-cased keys made once, not once per comparison.
    std::vector<std::pair<juce::String, int>> keys;
    keys.reserve ((size_t) result.size());
    for (int i = 0; i < result.size(); ++i)
        keys.emplace_back (result[i].toUpperCase(), i);
    std::stable_sort (keys.begin(), keys.end(), [] (const auto& a, const auto& b) { return a.first.compare (b.first) < 0; });
    juce::StringArray sorted;
    sorted.ensureStorageAllocated (result.size());
    for (const auto& key : keys)
        sorted.add (result[key.second]);
    return sorted;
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
        // A session or program list may name where the preset used to be.
        if (xml == nullptr)
            if (const auto moved = FormerFactoryNames::currentName (presetName); moved != presetName)
                return loadPreset (moved);
    }
    else if (const auto bytes = UserFile::readPath (pathForName (presetName)))
    {
        xml = parseXml (bytes->getData(), bytes->getSize());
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

bool PresetManager::savePreset (const juce::String& presetName)
{
    if (! isSafePresetName (presetName))
        return false;

    // The folders on the way, made where missing.
    getPresetDirectory().createDirectory();
    const auto path = pathForName (presetName);
    const auto base = getPresetDirectory().getFullPathName().toStdString().size();
    for (auto slash = path.find ('/', base + 1); slash != std::string::npos; slash = path.find ('/', slash + 1))
        ::mkdir (path.substr (0, slash).c_str(), 0777);

    auto copy = apvts.copyState();
    copy.setProperty (routeVersionId, 1, nullptr);
    if (onBeforeSave)
        onBeforeSave (copy);

    bool written = false;
    if (const auto xml = copy.createXml())
    {
        juce::MemoryOutputStream text;
        xml->writeTo (text); // default format: two-space indent, CR LF
        // Through links to their target, keeping the file's permissions.
        written = UserFile::replacePath (path, text.getData(), text.getDataSize());
    }

    // A refused write leaves the name alone: Save must not later aim at a
    // file that never came to be.
    if (written)
        setCurrentPresetName (presetName);
    return written;
}

void PresetManager::replaceParameterState (juce::ValueTree tree)
{
    for (auto* p : apvts.processor.getParameters())
    {
        const auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;

        // A sound stored before the playing settings existed plays with
        // their defaults, not with whatever the last sound set.
        auto child = tree.getChildWithProperty (idProperty, param->paramID);
        const bool newerThanFirstRelease = p->getParameterIndex() >= Params::numFirstReleaseParameters;
        if (! child.isValid())
            tree.appendChild (juce::ValueTree (paramType, { { idProperty, param->paramID },
                                                            { valueProperty, newerThanFirstRelease
                                                                                 ? param->convertFrom0to1 (param->getDefaultValue())
                                                                                 : apvts.getRawParameterValue (param->paramID)->load() } }),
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

juce::ValueTree PresetManager::stateTreeFromXml (const juce::XmlElement& xml) const
{
    return stateTreeFromXml (xml, apvts.state.getType());
}

juce::ValueTree PresetManager::stateTreeFromXml (const juce::XmlElement& xml, const juce::Identifier& type)
{
    if (hasBinaryAttribute (xml))
        return {};
    const auto loaded = juce::ValueTree::fromXml (xml);
    if (! loaded.isValid() || repeatsAProperty (loaded))
        return {};

    // Any root name is read, but the live tree keeps the state's own type so
    // that later saves and host state stay "PARAMETERS".
    juce::ValueTree tree (type);
    tree.copyPropertiesAndChildrenFrom (loaded, nullptr);
    for (auto child : tree)
        if (child.hasProperty (valueProperty))
            child.setProperty (valueProperty, withExponentJuceCanRead (child[valueProperty]), nullptr);
    return tree;
}

void PresetManager::setCurrentPresetName (const juce::String& presetName)
{
    // A restored state may name a factory preset by its former place (a
    // user file below "Factory" keeps its own name).
    currentPresetName = presetName.isEmpty() ? juce::String ("Default") : presetName;
    if (const auto moved = FormerFactoryNames::currentName (presetName); moved != presetName && getFactoryPresetNames().contains (moved))
        currentPresetName = moved;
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
