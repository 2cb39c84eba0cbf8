#include "ClapAbi.h"
#include "ClapDescriptor.h"
#include "ClapPresets.h"
#include "VorlinClapPlugin.h"

#include <cstring>

// The library's one exported symbol and the factories behind it: plug-ins,
// and preset discovery for hosts' preset browsers.
namespace vorlinclap
{
namespace
{
    const char* const features[] { "instrument", "synthesizer", nullptr };
} // namespace

const clapabi::PluginDescriptor descriptor {
    clapabi::declaredVersion,
    "com.halvoricaudio.vorlin-v2",
    "Vorlin V2",
    "Halvoric Audio",
    "",
    "",
    "",
    JucePlugin_VersionString, // the project version, through juce_add_plugin
    "Vorlin V2",
    features
};

namespace
{
    const clapabi::PluginFactory factory {
        [] (const clapabi::PluginFactory*) -> std::uint32_t { return 1; },
        [] (const clapabi::PluginFactory*, std::uint32_t index) -> const clapabi::PluginDescriptor*
        { return index == 0 ? &descriptor : nullptr; },
        [] (const clapabi::PluginFactory*, const clapabi::Host* host, const char* pluginId) -> const clapabi::Plugin*
        {
            if (pluginId == nullptr || std::strcmp (pluginId, descriptor.id) != 0)
                return nullptr;
            if (host != nullptr && host->version.major < 1)
                return nullptr;   // pre-release hosts had another ABI
            // Nothing else happens before init(): the host may not be called here.
            return (new VorlinClapPlugin (host))->getClapPlugin();
        }
    };

    // Everything real happens per instance in init(), so a scanner's
    // init/deinit pair costs nothing and may repeat.
    bool entryInit (const char*) { return true; }
    void entryDeinit() {}

    const void* entryGetFactory (const char* id)
    {
        if (id == nullptr)
            return nullptr;
        if (std::strcmp (id, clapabi::pluginFactoryId) == 0)
            return &factory;
        if (std::strcmp (id, clapabi::presetDiscoveryFactoryId) == 0 || std::strcmp (id, clapabi::presetDiscoveryFactoryIdCompat) == 0)
            return presets::discoveryFactory();
        return nullptr;
    }
} // namespace
} // namespace vorlinclap

extern "C"
{
extern __attribute__ ((visibility ("default"))) const clapabi::PluginEntry clap_entry;
const clapabi::PluginEntry clap_entry { clapabi::declaredVersion, vorlinclap::entryInit, vorlinclap::entryDeinit,
                                        vorlinclap::entryGetFactory };
}
