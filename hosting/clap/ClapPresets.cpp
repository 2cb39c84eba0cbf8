#include "ClapPresets.h"

#include "ClapDescriptor.h"

#include "presets/PlainXml.h"
#include "presets/PresetManager.h"
#include "presets/UserFile.h"

#include <cstring>
#include <string>

namespace vorlinclap::presets
{
namespace
{
    using namespace clapabi;

    const juce::String factoryPrefix ("Factory/");

    const PresetProviderDescriptor providerDescriptor { declaredVersion, "com.halvoricaudio.vorlin-v2.presets",
                                                        "Vorlin V2 presets", "Halvoric Audio" };

    // A file of the user's preset folder as the library names it. Names under
    // "Factory/" are left out: loading such a name reads the embedded preset.
    std::optional<juce::String> userPresetName (const juce::String& path, const juce::StringArray& listed)
    {
        if (! juce::File::isAbsolutePath (path))
            return std::nullopt;
        const juce::File file (path);
        const auto folder = PresetManager::getPresetDirectory();
        if (! file.isAChildOf (folder) || ! file.hasFileExtension ("xml"))
            return std::nullopt;
        const auto name = file.getRelativePathFrom (folder).dropLastCharacters (4);
        if (name.startsWith (factoryPrefix) || ! listed.contains (name))
            return std::nullopt;
        return name;
    }

    // The folder a preset sits in, as the category a browser files it under:
    // "Factory/Winds & Glass/60 Glass Harmonica" gives "Winds & Glass".
    juce::String categoryOf (const juce::String& presetName)
    {
        if (! presetName.containsChar ('/'))
            return {};
        auto folders = juce::StringArray::fromTokens (presetName.upToLastOccurrenceOf ("/", false, false), "/", {});
        if (presetName.startsWith (factoryPrefix))
            folders.remove (0);
        return folders.joinIntoString ("/");
    }

    class Provider
    {
    public:
        explicit Provider (const PresetIndexer* indexerToUse) : indexer (indexerToUse)
        {
            clap.descriptor = &providerDescriptor;
            clap.providerData = this;
            clap.init = [] (const PresetProvider* p) { return self (p).init(); };
            clap.destroy = [] (const PresetProvider* p) { delete &self (p); };
            clap.getMetadata = [] (const PresetProvider* p, std::uint32_t kind, const char* location, const PresetMetadataReceiver* receiver)
            { return receiver != nullptr && self (p).getMetadata (kind, location, *receiver); };
            clap.getExtension = [] (const PresetProvider*, const char*) -> const void* { return nullptr; };
        }

        PresetProvider clap {};

    private:
        static Provider& self (const PresetProvider* p) { return *static_cast<Provider*> (p->providerData); }

        bool init()
        {
            if (indexer->declareFiletype == nullptr || indexer->declareLocation == nullptr)
                return false;

            const PresetFiletype type { "Vorlin V2 preset", "A Vorlin V2 sound", "xml" };
            indexer->declareFiletype (indexer, &type);

            const PresetLocationInfo factory { PresetFlag::isFactoryContent, "Vorlin V2 Factory", PresetLocation::plugin, nullptr };
            indexer->declareLocation (indexer, &factory);

            userFolder = PresetManager::getPresetDirectory().getFullPathName().toStdString();
            const PresetLocationInfo user { PresetFlag::isUserContent, "Vorlin V2 User", PresetLocation::file, userFolder.c_str() };
            indexer->declareLocation (indexer, &user);
            return true;
        }

        bool getMetadata (std::uint32_t kind, const char* location, const PresetMetadataReceiver& receiver)
        {
            if (receiver.beginPreset == nullptr)
                return false;

            if (kind == PresetLocation::plugin)
            {
                if (location != nullptr)
                    return false;
                for (const auto& name : PresetManager::getFactoryPresetNames())
                    if (! describe (receiver, name, name.toRawUTF8(), PresetFlag::isFactoryContent))
                        break;
                return true;
            }

            if (kind != PresetLocation::file || location == nullptr)
                return false;

            // One listing per indexing pass: a host asks file by file.
            if (! listedOnce)
            {
                listed = PresetManager::getAvailablePresets();
                listedOnce = true;
            }
            const auto path = juce::String::fromUTF8 (location);
            const auto name = userPresetName (path, listed);
            if (! name)
                return fail (receiver, "not a preset of the Vorlin V2 user folder");

            const auto bytes = UserFile::read (juce::File (path));
            if (! bytes)
                return fail (receiver, "the preset file cannot be read");
            const auto xml = parseXml (bytes->getData(), bytes->getSize());
            if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PARAMETERS"))
                return fail (receiver, "the file holds no Vorlin V2 preset");

            describe (receiver, *name, nullptr, PresetFlag::isUserContent);
            return true;
        }

        static bool describe (const PresetMetadataReceiver& r, const juce::String& presetName, const char* loadKey, std::uint32_t flags)
        {
            if (! r.beginPreset (&r, PresetManager::getDisplayName (presetName).toRawUTF8(), loadKey))
                return false;
            const UniversalPluginId plugin { "clap", descriptor.id };
            if (r.addPluginId != nullptr)
                r.addPluginId (&r, &plugin);
            if (r.setFlags != nullptr)
                r.setFlags (&r, flags);
            if ((flags & PresetFlag::isFactoryContent) != 0 && r.addCreator != nullptr)
                r.addCreator (&r, descriptor.vendor);
            const auto category = categoryOf (presetName);
            if (category.isNotEmpty() && r.addFeature != nullptr)
                r.addFeature (&r, category.toRawUTF8());
            return true;
        }

        static bool fail (const PresetMetadataReceiver& r, const char* message)
        {
            if (r.onError != nullptr)
                r.onError (&r, 0, message);
            return false;
        }

        const PresetIndexer* indexer;
        std::string userFolder;
        juce::StringArray listed;
        bool listedOnce = false;
    };

    const PresetDiscoveryFactory factory {
        [] (const PresetDiscoveryFactory*) -> std::uint32_t { return 1; },
        [] (const PresetDiscoveryFactory*, std::uint32_t index) -> const PresetProviderDescriptor*
        { return index == 0 ? &providerDescriptor : nullptr; },
        [] (const PresetDiscoveryFactory*, const PresetIndexer* indexer, const char* providerId) -> const PresetProvider*
        {
            if (indexer == nullptr || providerId == nullptr || std::strcmp (providerId, providerDescriptor.id) != 0)
                return nullptr;
            return &(new Provider (indexer))->clap;
        }
    };
} // namespace

const PresetDiscoveryFactory* discoveryFactory() noexcept
{
    return &factory;
}

std::optional<juce::String> presetNameFor (std::uint32_t locationKind, const char* location, const char* loadKey)
{
    if (locationKind == PresetLocation::plugin)
    {
        if (loadKey == nullptr)
            return std::nullopt;
        const auto name = juce::String::fromUTF8 (loadKey);
        if (! PresetManager::getFactoryPresetNames().contains (name))
            return std::nullopt;
        return name;
    }
    if (locationKind == PresetLocation::file && location != nullptr)
        return userPresetName (juce::String::fromUTF8 (location), PresetManager::getAvailablePresets());
    return std::nullopt;
}
} // namespace vorlinclap::presets
