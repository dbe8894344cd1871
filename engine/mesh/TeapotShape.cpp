// TeapotShape: the teapot's patches evaluated through the engine's Bezier tables.
#include "engine/mesh/TeapotShape.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/mesh/MeshMath.h"

namespace qx {

namespace {

// The data has z up and is 3.15 high; the engine has y up. Swapping y and z mirrors the shape, which the
// winding check below makes up for.
QX_VECTOR3 controlPoint(int16_t number)
{
    const float* p = teapotdata::kPoints[number - 1];
    return {p[0] * 0.5f, (p[2] - 1.575f) * 0.5f, p[1] * 0.5f};
}

// One patch as (n + 1) x (n + 1) vertices, the flat table index stepping by 1024 / n.
void addPatch(const int16_t (&patch)[16], ShapeGeometry& shape)
{
    constexpr int32_t n = kTeapotPatchSteps;
    constexpr int32_t step = 1024 / n;
    QX_VECTOR3 p[16];
    for (int k = 0; k < 16; ++k)
        p[k] = controlPoint(patch[k]);
    const auto first = static_cast<uint32_t>(shape.vertices.size());
    for (int32_t i = 0; i <= n; ++i) {
        QX_VECTOR3 c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = QuillmarenMath::CubicBezierPoint(p[4 * k], p[4 * k + 1], p[4 * k + 2], p[4 * k + 3], i * step);
        for (int32_t j = 0; j <= n; ++j) {
            const QX_VECTOR3 q = QuillmarenMath::CubicBezierPoint(c[0], c[1], c[2], c[3], j * step);
            NormalVertex v;
            v.x = q.x;
            v.y = q.y;
            v.z = q.z;
            v.u = v.u2 = static_cast<float>(j) / n;
            v.v = v.v2 = static_cast<float>(i) / n;
            shape.vertices.push_back(v);
        }
    }
    const auto at = [first](int32_t i, int32_t j) { return first + static_cast<uint32_t>(i * (n + 1) + j); };
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            shape.indices.insert(shape.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j)});
            shape.indices.insert(shape.indices.end(), {at(i + 1, j + 1), at(i + 1, j), at(i, j + 1)});
        }
    }
}

// Six times the enclosed volume, positive when the fronts face outwards.
double signedVolume(const ShapeGeometry& shape)
{
    double sum = 0;
    const auto pos = [&](uint32_t i) {
        const NormalVertex& v = shape.vertices[i];
        return QX_VECTOR3{v.x, v.y, v.z};
    };
    for (size_t t = 0; t + 2 < shape.indices.size(); t += 3) {
        const QX_VECTOR3 a = pos(shape.indices[t]);
        const QX_VECTOR3 b = pos(shape.indices[t + 1]);
        const QX_VECTOR3 c = pos(shape.indices[t + 2]);
        sum += static_cast<double>(meshmath::dot(a, meshmath::cross(meshmath::sub(b, a), meshmath::sub(c, a))));
    }
    return sum;
}

} // namespace

ShapeGeometry buildTeapot()
{
    CoreState& core = engineState().core;
    if (core.CubicBezierTable.empty()) QuillmarenMath::BuildBezierTables();
    ShapeGeometry shape;
    shape.vertices.reserve(kTeapotVertexCount);
    shape.indices.reserve(static_cast<size_t>(kTeapotFaceCount) * 3);
    for (const auto& patch : teapotdata::kPatches)
        addPatch(patch, shape);
    if (signedVolume(shape) < 0) {
        for (size_t t = 0; t + 2 < shape.indices.size(); t += 3)
            std::swap(shape.indices[t + 1], shape.indices[t + 2]);
    }
    return shape;
}

} // namespace qx
