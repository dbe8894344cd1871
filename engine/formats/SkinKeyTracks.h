// SkinKeyTracks: the key tracks of one frame of a skinned mesh sampled at a time, in key time units.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/mesh/MeshParts.h"

namespace qx::SkinKeyTracks {

// A time folded into a track's period [0, last]: the rule mesh key-frame animation uses
// (KeyFrameAnim8::WrapTime). Needs last > 0.
float wrapTime(float t, float last);

// The frame's transformation matrix at time t, or false when it keeps the one it has (no keys at all, or a
// matrix track of three or more keys whose time falls after key 0 up to key 1). A matrix track steps to its
// first key later than the time; otherwise scale x rotation x translation of the position, scale and rotation
// tracks, each interpolated between the keys around its own wrapped time (start values: scale 1, identity,
// position 0). A track whose last key is at time 0 gives its first key at every time; at a track's last key
// time the last key holds. Products: the full product, or the affine one with neither SSE nor 3DNow!.
bool sample(const FrameKeys& keys, float t, bool fullProducts, QX_MATRIX& out);

} // namespace qx::SkinKeyTracks
