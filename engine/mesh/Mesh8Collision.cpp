// Mesh8 collision tests: the line test by box, sphere or triangles, the exact walks and the mesh-mesh tests.
#include "engine/mesh/Mesh8.h"

#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshMath.h"
#include "engine/mesh/QuillmarenGlobalTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qx {

namespace {

using namespace meshmath;

// The line in the mesh's own space: origin, unit direction and the model length of the segment.
struct ModelRay {
    QX_VECTOR3 o;
    QX_VECTOR3 d;
    double length = 0;
};

bool toModelSpace(const MeshRecord& rec, QX_VECTOR3 origin, QX_VECTOR3 end, ModelRay& ray)
{
    const QX_MATRIX inv = inverse(rec.WorldTransform);
    ray.o = transformCoord(origin, inv);
    const QX_VECTOR3 e = transformCoord(end, inv);
    const QX_VECTOR3 seg = sub(e, ray.o);
    ray.length = std::sqrt(double(seg.x) * seg.x + double(seg.y) * seg.y + double(seg.z) * seg.z);
    if (!(ray.length > 0) || !std::isfinite(ray.length)) {
        return false; // no direction: a segment of no length, or a world matrix that cannot be inverted
    }
    ray.d = normalize(seg);
    return true;
}

// Ray (t >= 0) through the sphere; grazing it is no hit.
std::optional<float> sphereEntry(QX_VECTOR3 c, float r, QX_VECTOR3 o, QX_VECTOR3 d)
{
    const QX_VECTOR3 oc = sub(o, c);
    const double b = dot(oc, d);
    const double cc = double(dot(oc, oc)) - double(r) * r;
    const double disc = b * b - cc;
    if (!(disc > 0)) {
        return std::nullopt;
    }
    const double root = std::sqrt(disc);
    const double far = -b + root;
    if (far < 0) {
        return std::nullopt;
    }
    return static_cast<float>(std::max(-b - root, 0.0));
}

// Every run of three consecutive vertices of every group but `skip`; triangles past the array are skipped.
template <typename Visit>
bool walkTriangles(const MeshGeometry& g, int32_t skip, Visit visit)
{
    const int64_t size = int64_t(g.Vertices.size());
    for (int32_t gi = 1; gi <= g.GroupCount && gi < int32_t(g.Groups.size()); ++gi) {
        if (gi == skip) {
            continue;
        }
        const FaceGroup& face = g.Groups[size_t(gi)];
        for (int64_t j = 0; j <= int64_t(face.Count) - 3; ++j) {
            const int64_t k = int64_t(face.First) + j;
            if (k < 0) {
                continue;
            }
            if (k + 2 >= size) {
                break;
            }
            const NormalVertex& a = g.Vertices[size_t(k)];
            const NormalVertex& b = g.Vertices[size_t(k + 1)];
            const NormalVertex& c = g.Vertices[size_t(k + 2)];
            if (visit(vec(a.x, a.y, a.z), vec(b.x, b.y, b.z), vec(c.x, c.y, c.z))) {
                return true;
            }
        }
    }
    return false;
}

std::optional<float> nearestTriangle(const MeshGeometry& g, const ModelRay& ray, float precision)
{
    std::optional<float> best;
    walkTriangles(g, 0, [&](QX_VECTOR3 a, QX_VECTOR3 b, QX_VECTOR3 c) {
        float t = 0;
        if (intersectTriangle(ray.o, ray.d, a, b, c, t) && t >= 0 && t < precision && (!best || t < *best)) {
            best = t;
        }
        return false;
    });
    return best;
}

} // namespace

// The entry distance in mesh units along the unit model-space direction, or nothing.
static std::optional<float> modelHit(Mesh8& self, const ModelRay& ray, int16_t CheckType)
{
    const auto bounded = [&self]() -> const MeshGeometry& {
        if (self.record().Geometry.SphereValid == 0) {
            self.ComputeSphere();
        }
        return self.record().Geometry;
    };
    switch (CheckType) {
    case QX_TESTTYPE_BOUNDINGBOX: {
        const MeshGeometry& g = bounded();
        return rayBoxEntry(g.BoxMin, g.BoxMax, ray.o, ray.d);
    }
    case QX_TESTTYPE_BOUNDINGSPHERE: {
        const MeshGeometry& g = bounded();
        return sphereEntry(g.SphereCenter, g.SphereRadius, ray.o, ray.d);
    }
    case QX_TESTTYPE_ACCURATETESTING: {
        const MeshGeometry& g = self.record().Geometry;
        if (g.Optimized != 0) {
            // The optimised mesh answers for the whole ray, not only up to the collision precision.
            const auto& mesh = self.record().OptimizedMesh;
            if (!mesh) return std::nullopt;
            const DxMeshHit hit = mesh->Intersect(ray.o, ray.d);
            return hit.Hit ? std::optional<float>(hit.Distance) : std::nullopt;
        }
        return nearestTriangle(g, ray, engineState().mesh.CollisionPrecision);
    }
    default:
        return std::nullopt;
    }
}

bool Mesh8::Collision(QX_VECTOR3 Origin, QX_VECTOR3 EndPos, int16_t CheckType)
{
    state("Collision");
    try {
        const MeshRecord& rec = recordFor("Collision");
        ModelRay ray;
        if (rec.Geometry.CollisionOff != 0 || !toModelSpace(rec, Origin, EndPos, ray)) {
            return false;
        }
        if (CheckType == QX_TESTTYPE_ACCURATETESTING && rec.Geometry.Optimized == 0) {
            QX_VECTOR3 normal;
            float distance = 0;
            return IntersectRay(ray.o, ray.d, normal, distance);
        }
        return modelHit(*this, ray, CheckType).has_value();
    } catch (...) {
        return false; // every failing step leaves the answer false
    }
}

std::optional<float> Mesh8::CollisionDistance(QX_VECTOR3 Origin, QX_VECTOR3 EndPos, int16_t CheckType)
{
    state("Collision");
    try {
        const MeshRecord& rec = recordFor("Collision");
        ModelRay ray;
        if (rec.Geometry.CollisionOff != 0 || !toModelSpace(rec, Origin, EndPos, ray)) {
            return std::nullopt;
        }
        const std::optional<float> t = modelHit(*this, ray, CheckType);
        if (!t) {
            return std::nullopt;
        }
        // The same fraction of the segment in both spaces: the world matrix is affine.
        const QX_VECTOR3 w = sub(EndPos, Origin);
        const double worldLength = std::sqrt(double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z);
        return static_cast<float>(double(*t) / ray.length * worldLength);
    } catch (...) {
        return std::nullopt;
    }
}

bool Mesh8::IntersectRay(QX_VECTOR3 origin, QX_VECTOR3 direction, QX_VECTOR3& normal, float& distance) const
{
    const MeshGeometry& g = recordFor("IntersectRay").Geometry;
    const float precision = engineState().mesh.CollisionPrecision;
    const bool hit = walkTriangles(g, 0, [&](QX_VECTOR3 a, QX_VECTOR3 b, QX_VECTOR3 c) {
        float t = distance;
        const bool crossed = intersectTriangle(origin, direction, a, b, c, t);
        distance = t;
        return crossed && t >= 0 && t < precision;
    });
    // The triangle walk stores no normal of its own: the caller gets the engine's last stored one.
    if (hit) normal = engineState().core.CollisionNormal;
    return hit;
}

bool Mesh8::IntersectSegment(QX_VECTOR3 start, QX_VECTOR3 end, float length, int16_t skipGroup) const
{
    const MeshGeometry& g = recordFor("IntersectSegment").Geometry;
    const QX_VECTOR3 d = normalize(sub(end, start));
    return walkTriangles(g, skipGroup, [&](QX_VECTOR3 a, QX_VECTOR3 b, QX_VECTOR3 c) {
        float t = 0;
        return intersectTriangle(start, d, a, b, c, t) && t >= 1.0f && t < length - 1.0f;
    });
}

bool Mesh8::TestBoxCollideWith(const Mesh8& MeshCollide) const
{
    const MeshRecord& a = recordFor("TestBoxCollideWith");
    const MeshRecord& b = MeshCollide.recordFor("TestBoxCollideWith");
    return QuillmarenGlobalTypes::BoxInBox(a.WorldTransform, b.WorldTransform, a.Geometry.BoxMin, a.Geometry.BoxMax,
        b.Geometry.BoxMin, b.Geometry.BoxMax);
}

bool Mesh8::TestSphereCollideWith(const Mesh8& MeshCollide)
{
    Mesh8 other = MeshCollide;
    other.state("TestSphereCollideWith");
    QX_VECTOR3 c1, c2;
    float r1 = 0, r2 = 0;
    GetBoundingSphere(c1, r1, false);
    other.GetBoundingSphere(c2, r2, false);
    const QX_VECTOR3 c = sub(c2, c1);
    const float r = r1 + r2;
    return dot(c, c) < r * r;
}

} // namespace qx
