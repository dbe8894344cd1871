// Whether a map has been built or loaded.
#pragma once

#include <cstdint>
#include <string>

namespace ModReset {

inline bool MapExists = false;

// Every setting of this module back to its default.
void ResetDefaults();

} // namespace ModReset
