// The engine's version numbers.
#pragma once

namespace qx {

constexpr int kEngineMajor = 5;
constexpr int kEngineMinor = 7;
constexpr int kEngineRevision = 0;

} // namespace qx
