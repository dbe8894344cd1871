// Texture8.ApplyOn: planar texture coordinates for the face groups of a mesh.
#include "engine/mesh/MeshAccess.h"
#include "engine/scene/Texture8.h"

#include <cmath>

namespace qx {

namespace {

// A ninth vertex in one group stops the loop through outOfRange, after the group has already taken
// the texture.
constexpr size_t kMaxGroupVertices = 8;

// Rescales d to length `scale`. A zero-length edge, where two vertices coincide, gives the zero
// vector, so every vertex projects to the shift alone on that axis.
QX_VECTOR3 unitTimes(QX_VECTOR3 d, float scale)
{
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len == 0.0f) return {};
    return {d.x / len * scale, d.y / len * scale, d.z / len * scale};
}

float dot(QX_VECTOR3 a, QX_VECTOR3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

void Texture8::ApplyOn(const Mesh8& MeshObj, int16_t Group, float scalex, float scaley, float ShiftX, float ShiftY,
    float Rotation, bool /*LightMapToo*/) const
{
    const float W = static_cast<float>(GetTextureWidth());
    const float H = static_cast<float>(GetTextureHeight());
    const float theta = Rotation * 3.1415f / 180.0f;
    const float c = std::cos(theta), s = std::sin(theta);
    MeshGeometry& g = MeshObj.record().Geometry;
    // A texture of no size (an unbound handle) gives no texel scale: nothing changes.
    if (W == 0.0f || H == 0.0f) return;
    // Groups are numbered from 1. A Group outside 1..GroupCount, other than -1, changes nothing.
    for (int32_t n = 1; n <= g.GroupCount; ++n) {
        if (Group != -1 && Group != n) continue;
        FaceGroup& fg = meshaccess::group(g, n, "ApplyOn");
        fg.TextureSlot = Slot;
        std::vector<QX_VECTOR3> p;
        for (int32_t j = 0; j < fg.Count; ++j) {
            if (p.size() == kMaxGroupVertices) meshaccess::outOfRange("ApplyOn", "more than 8 vertices in a group");
            const ColorVertex& v = meshaccess::element(g.colorVertices(), int64_t{fg.First} + j, "ApplyOn", "vertex");
            p.push_back({v.x, v.y, v.z});
        }
        // Without three vertices there are no axes: the group keeps its coordinates.
        if (p.size() < 3) continue;
        const QX_VECTOR3 a = unitTimes({p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z}, scalex);
        const QX_VECTOR3 b = unitTimes({p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z}, scaley);
        for (size_t j = 0; j < p.size(); ++j) {
            // x comes from b (the vertex 0 to 2 axis, scaled by scaley) and y from a, each plus
            // its shift.
            const float x = dot(b, p[j]) + ShiftX, y = dot(a, p[j]) + ShiftY;
            // The coordinates are rotated by theta, then divided into texels. For example, with
            // theta 0, W 256 and x 128, u is 0.5.
            const float u = (x * c - y * s) / W, v = (x * s + y * c) / H;
            const int64_t k = int64_t{fg.First} + static_cast<int64_t>(j);
            ColorVertex& cv = meshaccess::element(g.colorVertices(), k, "ApplyOn", "vertex");
            NormalVertex& nv = meshaccess::element(g.Vertices, k, "ApplyOn", "vertex");
            // Both vertex arrays get the same pair, so the colour and normal copies of a vertex
            // agree.
            cv.u = nv.u = u;
            cv.v = nv.v = v;
        }
    }
}

} // namespace qx
