// ThreadSlot: a thread's own value, made only while it is set.
#pragma once

#include <utility>

namespace rt {

// glibc destroys the exiting thread's thread_local objects before any exit handler, freeing memory, which a
// signal handler's exit on a thread that never set the value must not do. So the slot is a plain thread_local
// pointer and the value is made only while set. Puts `value` in the slot (nothing when `keep` is false) and
// gives what it held before.
template <typename T>
T replaceHeld(T*& slot, T value, bool keep)
{
    T previous = slot != nullptr ? std::move(*slot) : T();
    delete slot;
    slot = keep ? new T(std::move(value)) : nullptr;
    return previous;
}

} // namespace rt
