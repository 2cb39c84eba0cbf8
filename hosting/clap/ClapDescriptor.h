#pragma once

#include "ClapAbi.h"

namespace vorlinclap
{
// The one plug-in this library offers (ClapEntry.cpp).
extern const clapabi::PluginDescriptor descriptor;
} // namespace vorlinclap
