// Listing and searching a large user preset folder, as the preset browser
// does on opening and on every key typed: 10 000 user presets in 100
// folders. Budget: 50 ms for the listing with its index, far less per query.

#include "presets/PresetManager.h"
#include "presets/PresetSearch.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
struct LargeFolder
{
    LargeFolder()
    {
        root = juce::File::createTempFile ("vorlin-bench-home");
        home = root.getChildFile ("home");
        const auto folder = home.getChildFile (".local/share/Vorlin V2/Presets");
        for (int f = 0; f < 100; ++f)
        {
            const auto sub = folder.getChildFile ("Folder " + juce::String (f));
            sub.createDirectory();
            for (int i = 0; i < 100; ++i)
                sub.getChildFile ("Sound " + juce::String (f * 100 + i) + (i % 7 == 0 ? " Bell" : " Pad") + ".xml").create();
        }
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~LargeFolder() { root.deleteRecursively(); }

    juce::File root, home;
};

LargeFolder& folder()
{
    static LargeFolder f;
    return f;
}

// The folder walk and the sorted list alone.
void listOnly (benchmark::State& state)
{
    folder();
    for (auto _ : state)
        benchmark::DoNotOptimize (PresetManager::getAvailablePresets().size());
}
BENCHMARK (listOnly)->Unit (benchmark::kMillisecond);

void listAndIndex (benchmark::State& state)
{
    folder();
    for (auto _ : state)
    {
        const PresetSearch search (PresetManager::getAvailablePresets());
        benchmark::DoNotOptimize (search.entries().size());
    }
}
BENCHMARK (listAndIndex)->Unit (benchmark::kMillisecond);

void searchAsYouType (benchmark::State& state)
{
    folder();
    const PresetSearch search (PresetManager::getAvailablePresets());
    const juce::String queries[] = { "b", "be", "bel", "bell", "BELL 7", "folder 42 pad" };
    for (auto _ : state)
        for (const auto& q : queries)
            benchmark::DoNotOptimize (search.find (q).size());
}
BENCHMARK (searchAsYouType)->Unit (benchmark::kMillisecond);
} // namespace
