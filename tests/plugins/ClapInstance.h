#pragma once

// One instance of the built vorlin-clap in the test host, and the fixture
// that loads the library. Shared by the CLAP test files; process() runs
// with the allocation count on (ClapHostTest.cpp counts).

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#ifndef VORLIN_CLAP_PATH
 #error "VORLIN_CLAP_PATH must name the built plug-in"
#endif

namespace claptest
{
// Allocations made on this thread while one of these lives are counted.
struct CountAllocations
{
    CountAllocations();
    ~CountAllocations();
};
extern std::atomic<long> allocationsCounted;

constexpr std::uint32_t maxFrames = 1024;
constexpr double sampleRate = 48000.0;

// One plug-in instance in one host, with the extension tables it offers.
class Instance
{
public:
    Instance (const ClapLibrary& library, bool offerHostExtensions) : host (offerHostExtensions)
    {
        plugin = library.factory->createPlugin (library.factory, &host.host, "com.halvoricaudio.vorlin-v2");
        if (plugin == nullptr || ! plugin->init (plugin))
            return;
        params = ext<PluginParams> (ExtensionId::params);
        state = ext<PluginState> (ExtensionId::state);
    }

    ~Instance()
    {
        if (plugin == nullptr)
            return;
        if (processing)
            plugin->stopProcessing (plugin);
        if (active)
            plugin->deactivate (plugin);
        plugin->destroy (plugin);
    }

    template <typename Extension>
    const Extension* ext (const char* id) const { return static_cast<const Extension*> (plugin->getExtension (plugin, id)); }

    bool start()
    {
        active = plugin->activate (plugin, sampleRate, 1, maxFrames);
        processing = active && plugin->startProcessing (plugin);
        return processing;
    }

    // One block; every output sample starts as NaN so that an unwritten one shows.
    std::int32_t run (std::uint32_t frames, const EventList& events, const TransportEvent* transport = nullptr)
    {
        left.assign (frames, std::nanf (""));
        right.assign (frames, std::nanf (""));
        float* channels[2] { left.data(), right.data() };
        AudioBuffer output { channels, nullptr, 2, 0, 0 };
        Process p { steadyTime, frames, transport, nullptr, &output, 0, 1, events.get(), out.get() };
        steadyTime += frames;
        out.clear();

        std::int32_t status;
        {
            CountAllocations counting;
            status = plugin->process (plugin, &p);
        }
        return status;
    }

    double value (int index) const
    {
        ParamInfo info {};
        double v = std::nan ("");
        params->getInfo (plugin, (std::uint32_t) index, &info);
        params->getValue (plugin, info.id, &v);
        return v;
    }

    Id idAt (int index) const
    {
        ParamInfo info {};
        params->getInfo (plugin, (std::uint32_t) index, &info);
        return info.id;
    }

    std::vector<std::uint8_t> save()
    {
        TrickleOutput stream;
        saved = state->save (plugin, &stream.stream);
        return stream.bytes;
    }

    TestHost host;
    const Plugin* plugin = nullptr;
    const PluginParams* params = nullptr;
    const PluginState* state = nullptr;
    OutputCollector out;
    std::vector<float> left, right;
    std::int64_t steadyTime = 0;
    bool active = false, processing = false, saved = false;
};

inline float peak (const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    float m = 0.0f;
    for (std::size_t i = from; i < std::min (to, v.size()); ++i)
        m = std::max (m, std::abs (v[i]));
    return m;
}

inline bool allFinite (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); });
}

class ClapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = std::make_unique<ClapLibrary> (VORLIN_CLAP_PATH);
        ASSERT_NE (library->entry, nullptr) << library->error;
        ASSERT_NE (library->factory, nullptr);
        allocationsCounted = 0;
    }

    std::unique_ptr<Instance> makeInstance (bool offerHostExtensions = true)
    {
        auto instance = std::make_unique<Instance> (*library, offerHostExtensions);
        EXPECT_NE (instance->plugin, nullptr);
        EXPECT_NE (instance->params, nullptr);
        EXPECT_NE (instance->state, nullptr);
        return instance;
    }

    std::unique_ptr<ClapLibrary> library;
};
} // namespace claptest
