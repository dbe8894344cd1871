// Flatten tool settings.
#pragma once

#include <cstdint>
#include <string>

namespace ModFlatten {

inline int16_t FlattenRadius = 2;

// Every setting of this module back to its default.
void ResetDefaults();

} // namespace ModFlatten
