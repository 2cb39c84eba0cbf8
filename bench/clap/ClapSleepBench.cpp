// What a host saves when it honours the sleep status: a session of eight idle
// vorlin-clap instances (loaded with dlopen through our test host), one
// 256-sample block at 48 kHz per iteration, once calling every instance's
// process() and once skipping those that returned sleep until they get an
// event. Counters: process() calls per block and the session's share of the
// block's real time.

#include "ClapTestHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#ifndef VORLIN_CLAP_PATH
 #error "VORLIN_CLAP_PATH must name the built plug-in"
#endif

namespace
{
using namespace claptest;

constexpr double rate = 48000.0;
constexpr std::uint32_t blockSize = 256;
constexpr int numInstances = 8;

struct Idle
{
    explicit Idle (const ClapLibrary& library) : host (true)
    {
        plugin = library.factory->createPlugin (library.factory, &host.host, "com.halvoricaudio.vorlin-v2");
        ok = plugin != nullptr && plugin->init (plugin) && plugin->activate (plugin, rate, 1, blockSize)
             && plugin->startProcessing (plugin);
        channels[0] = left.data();
        channels[1] = right.data();
    }

    ~Idle()
    {
        if (plugin == nullptr)
            return;
        if (ok)
        {
            plugin->stopProcessing (plugin);
            plugin->deactivate (plugin);
        }
        plugin->destroy (plugin);
    }

    std::int32_t process()
    {
        AudioBuffer output { channels, nullptr, 2, 0, 0 };
        Process p { steadyTime, blockSize, nullptr, nullptr, &output, 0, 1, none.get(), out.get() };
        steadyTime += blockSize;
        out.clear();
        return plugin->process (plugin, &p);
    }

    TestHost host;
    const Plugin* plugin = nullptr;
    bool ok = false, asleep = false;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    float* channels[2] {};
    EventList none;
    OutputCollector out;
    std::int64_t steadyTime = 0;
};

void idleSession (benchmark::State& state)
{
    const bool honourSleep = state.range (0) != 0;
    ClapLibrary library (VORLIN_CLAP_PATH);
    if (library.factory == nullptr)
    {
        state.SkipWithError (library.error.c_str());
        return;
    }
    std::vector<std::unique_ptr<Idle>> session;
    for (int i = 0; i < numInstances; ++i)
    {
        session.push_back (std::make_unique<Idle> (library));
        if (! session.back()->ok)
        {
            state.SkipWithError ("an instance did not start");
            return;
        }
    }

    // Two seconds of silence: past the default delay's read span, so each
    // instance has said it sleeps.
    for (int b = 0; b < (int) (2.0 * rate / blockSize); ++b)
        for (auto& instance : session)
            instance->asleep = instance->process() == clapabi::ProcessStatus::sleep;

    std::int64_t calls = 0;
    for (auto _ : state)
        for (auto& instance : session)
        {
            if (honourSleep && instance->asleep)
                continue;
            instance->asleep = instance->process() == clapabi::ProcessStatus::sleep;
            ++calls;
        }

    int sleeping = 0;
    for (auto& instance : session)
        sleeping += instance->asleep ? 1 : 0;
    state.counters["asleep"] = sleeping;
    state.counters["calls_per_block"] = benchmark::Counter ((double) calls / (double) state.iterations());
    // CPU time of one session block against the block's 5.33 ms of audio.
    state.counters["load_percent"] = benchmark::Counter ((double) state.iterations() * blockSize / rate / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (idleSession)->ArgName ("honourSleep")->Arg (0)->Arg (1);
