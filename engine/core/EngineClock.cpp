// The engine's millisecond tick count.
#include "engine/core/EngineClock.h"

#include <chrono>
#include <utility>

namespace qx::EngineClock {

namespace {

// Made only while a source is set: glibc destroys the exiting thread's thread_local objects before any exit
// handler, freeing memory, which a signal handler's exit on a thread that never set one must not do.
thread_local std::function<uint32_t()>* source = nullptr;

uint32_t monotonicMilliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

} // namespace

int32_t tickCount()
{
    const uint32_t ms = source != nullptr ? (*source)() : monotonicMilliseconds();
    return static_cast<int32_t>(ms);
}

std::function<uint32_t()> setTickSource(std::function<uint32_t()> fn)
{
    std::function<uint32_t()> previous = source != nullptr ? std::move(*source) : std::function<uint32_t()>();
    delete source;
    source = fn ? new std::function<uint32_t()>(std::move(fn)) : nullptr;
    return previous;
}

} // namespace qx::EngineClock
