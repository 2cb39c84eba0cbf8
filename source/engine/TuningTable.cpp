#include "engine/TuningTable.h"

#include <algorithm>

TuningTable TuningTable::standard() noexcept
{
    TuningTable table;
    for (int k = 0; k < numKeys; ++k)
        table.frequency[(size_t) k] = equalTemperament (k);
    table.mapped.fill (true);
    table.isStandard = true;
    return table;
}

TuningTable TuningTable::fromScala (const Scala::Scale& scale, const Scala::KeyboardMapping& map)
{
    TuningTable table = standard();
    table.isStandard = false;

    // The mapping parser refuses an unmapped reference key; a hand-built
    // mapping that has one tunes nothing.
    const auto referenceDegree = map.degreeOf (map.referenceNote, scale.size());
    if (! referenceDegree)
    {
        table.mapped.fill (false);
        return table;
    }
    const double referenceCents = scale.centsOfDegree (*referenceDegree);

    for (int k = map.firstNote; k <= std::min (map.lastNote, numKeys - 1); ++k)
    {
        auto& mapped = table.mapped[(size_t) k];
        const auto degree = map.degreeOf (k, scale.size());
        if (! degree)
        {
            mapped = false;
            continue;
        }
        const double hz = map.referenceFrequency * std::exp2 ((scale.centsOfDegree (*degree) - referenceCents) / 1200.0);
        mapped = std::isfinite (hz) && hz > 0.0;
        table.frequency[(size_t) k] = mapped ? std::clamp (hz, 1.0, 100000.0) : 0.0;
    }
    return table;
}
