// SkinKeyTracks: the key tracks of one frame of a skinned mesh sampled at a time, in key time units.
#include "engine/formats/SkinKeyTracks.h"

#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/mesh/KeyFrameAnim8.h"

#include <algorithm>
#include <cmath>

namespace qx::SkinKeyTracks {

namespace {

// Where a track stands at t: the keys before and after it and the factor between them.
struct Bracket {
    size_t previous = 0, next = 0;
    float factor = 1;
};

template <typename Key> Bracket bracket(const std::vector<Key>& keys, size_t n, float t)
{
    const float last = float(keys[n - 1].Frame);
    if (last <= 0) return {0, 0, 1}; // a static pose: the first key holds
    const float u = wrapTime(t, last);
    size_t a = 0;
    while (a < n && float(keys[a].Frame) <= u) ++a;
    if (a == n) return {n - 1, n - 1, 1}; // at the last key's time it holds
    const size_t p = a == 0 ? 0 : a - 1;
    const float pt = float(keys[p].Frame), nt = float(keys[a].Frame);
    return {p, a, pt == nt ? 1.0f : (u - pt) / (nt - pt)};
}

template <typename Key> size_t usable(const std::vector<Key>& keys, int32_t count)
{
    return size_t(std::clamp<int64_t>(count, 0, int64_t(keys.size())));
}

// The matrix track: false when the frame keeps its matrix.
bool matrixTrack(const FrameKeys& keys, size_t n, float t, QX_MATRIX& out)
{
    const auto& k = keys.MatrixKeys;
    const float last = float(k[n - 1].Frame);
    if (last <= 0) {
        out = k[0].Matrix;
        return true;
    }
    const float u = wrapTime(t, last);
    if (n >= 3 && float(k[0].Frame) < u && u <= float(k[1].Frame)) return false;
    size_t a = 0;
    while (a < n && float(k[a].Frame) <= u) ++a;
    out = k[std::min(a, n - 1)].Matrix;
    return true;
}

QX_MATRIX product(const QX_MATRIX& a, const QX_MATRIX& b, bool full)
{
    QX_MATRIX out;
    if (full)
        QXMath::MultiplyMatrixSSE(out, a, b);
    else
        QXMath::MultiplyMatrix(out, a, b);
    return out;
}

} // namespace

float wrapTime(float t, float last) { return KeyFrameAnim8::WrapTime(t, last); }

bool sample(const FrameKeys& keys, float t, bool fullProducts, QX_MATRIX& out)
{
    const size_t np = usable(keys.PositionKeys, keys.PositionKeyCount);
    const size_t nr = usable(keys.RotationKeys, keys.RotationKeyCount);
    const size_t ns = usable(keys.ScaleKeys, keys.ScaleKeyCount);
    const size_t nm = usable(keys.MatrixKeys, keys.MatrixKeyCount);
    if (np == 0 && nr == 0 && ns == 0 && nm == 0) return false;
    if (nm > 0) return matrixTrack(keys, nm, t, out);
    QX_VECTOR3 scale{1, 1, 1}, position{0, 0, 0};
    QX_QUATERNION rotation = Math3D::QuaternionIdentity();
    if (ns > 0) {
        const Bracket b = bracket(keys.ScaleKeys, ns, t);
        scale = Math3D::Vec3Lerp(keys.ScaleKeys[b.previous].Scale, keys.ScaleKeys[b.next].Scale, b.factor);
    }
    if (nr > 0) {
        const Bracket b = bracket(keys.RotationKeys, nr, t);
        rotation = Math3D::QuaternionSlerp(keys.RotationKeys[b.previous].Rotation, keys.RotationKeys[b.next].Rotation, b.factor);
    }
    if (np > 0) {
        const Bracket b = bracket(keys.PositionKeys, np, t);
        position = Math3D::Vec3Lerp(keys.PositionKeys[b.previous].Position, keys.PositionKeys[b.next].Position, b.factor);
    }
    const QX_MATRIX sr = product(Math3D::MatrixScaling(scale.x, scale.y, scale.z), Math3D::MatrixRotationQuaternion(rotation), fullProducts);
    out = product(sr, Math3D::MatrixTranslation(position.x, position.y, position.z), fullProducts);
    return true;
}

} // namespace qx::SkinKeyTracks
