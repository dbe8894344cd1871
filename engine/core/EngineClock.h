// The engine's millisecond tick count, with a replaceable source so tests can drive the frame timing.
#pragma once

#include <cstdint>
#include <functional>

namespace qx::EngineClock {

// Milliseconds of the source, wrapping in 32 bits (a monotonic clock unless replaced).
int32_t tickCount();

// Replaces the source for the calling thread (empty: the monotonic clock); returns the previous one.
std::function<uint32_t()> setTickSource(std::function<uint32_t()> source);

} // namespace qx::EngineClock
