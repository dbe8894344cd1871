// The engine's millisecond tick count.
#include "engine/core/EngineClock.h"

#include "runtime/ThreadSlot.h"

#include <chrono>
#include <utility>

namespace qx::EngineClock {

namespace {

thread_local std::function<uint32_t()>* source = nullptr; // made only while set (rt::replaceHeld)

uint32_t monotonicMilliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Going through uint64_t keeps the cut to the low 32 bits a plain modulo, so the count wraps
    // about every 49.7 days.
    return static_cast<uint32_t>(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

} // namespace

int32_t tickCount()
{
    const uint32_t ms = source != nullptr ? (*source)() : monotonicMilliseconds();
    // A count of 2^31 or more reads as negative here; for example, 0x80000000 gives INT32_MIN.
    return static_cast<int32_t>(ms);
}

std::function<uint32_t()> setTickSource(std::function<uint32_t()> fn)
{
    // The flag is taken before the move, because fn is empty afterwards.
    const bool set = bool(fn);
    return rt::replaceHeld(source, std::move(fn), set);
}

} // namespace qx::EngineClock
