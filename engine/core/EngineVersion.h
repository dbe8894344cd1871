// The engine's version numbers.
#pragma once

namespace qx {

constexpr int kEngineMajor = 8;
constexpr int kEngineMinor = 1;
constexpr int kEngineRevision = 0;

} // namespace qx
