#pragma once

#include <optional>
#include <string>

namespace Fit
{

// A MIDI note from "60", "C4", "c#4", "Eb3" or "A-1" (C4 is 60); nothing
// for anything else or outside 0..127.
std::optional<int> parseNote (const std::string& text);

// "C4", "F#3": the name parseNote reads back.
std::string noteName (int note);

} // namespace Fit
