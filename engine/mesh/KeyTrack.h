// The value of one key track at a time: shared by the mesh animator and the native skinned actor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx::KeyTrack {

// Keys 0..count-1 in ascending frame order (count > 0, keys.size() >= count), t already wrapped: the pair of
// keys around t blended, the first key before the first key's time, the last key from the last key's time
// on, and key 0 at every time for a track whose last key lies at time 0.
template <typename Key, typename Value, typename Get, typename Blend>
Value value(const std::vector<Key>& keys, int32_t count, float t, Get get, Blend blend)
{
    const Key& last = keys[static_cast<size_t>(count) - 1];
    if (last.Frame == 0) return get(keys[0]);
    int32_t a = 0;
    while (a < count && float(keys[size_t(a)].Frame) <= t) ++a;
    if (a == count) return get(last);
    const int32_t p = a <= 1 ? 0 : a - 1;
    const float t0 = float(keys[size_t(p)].Frame), t1 = float(keys[size_t(a)].Frame);
    const float s = t1 - t0 != 0 ? (t - t0) / (t1 - t0) : 1.0f;
    return blend(get(keys[size_t(p)]), get(keys[size_t(a)]), s);
}

} // namespace qx::KeyTrack
