#pragma once

namespace DSP::FastMath
{

// Frequency ratios from -1200 to +1200 cents in 1-cent steps:
// centsTable[i] = 2^((i - 1200)/1200). Literal data, see CentsTable.cpp.
constexpr int centsTableSize = 2401;
extern const float centsTable[centsTableSize];

} // namespace DSP::FastMath
