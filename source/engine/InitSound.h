#pragma once

class VorlinV2AudioProcessor;

// A new instance opens on the Init preset, not on the raw defaults (which
// are loud, and which a preset entry without a value still means). The
// plug-in factory function and the CLAP layer call startFromInitSound once
// after construction.
namespace InitSound
{
constexpr const char* presetName = "Factory/Init";

void startFromInitSound (VorlinV2AudioProcessor&);
} // namespace InitSound
