// Mesh8 bounds (sphere and box in mesh space), vertex normals and the billboard texture flip.
#include "engine/mesh/Mesh8.h"

#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshMath.h"
#include "engine/mesh/QuadBounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qx {

namespace {

// A radius formed in double and stored as float, never smaller than the true distance.
float enclosingRadius(double radius)
{
    float r = static_cast<float>(radius);
    if (double(r) < radius) {
        // The next float up; r is never negative here, so that is the next bit pattern (as std::nextafter).
        uint32_t bits = 0;
        std::memcpy(&bits, &r, sizeof r);
        ++bits;
        std::memcpy(&r, &bits, sizeof r);
    }
    return r;
}

// Sum, least and greatest of one coordinate over the first n positions.
template <typename Positions>
void boundCoordinate(const Positions* at, size_t n, float Positions::*coordinate, double& sum, float& lo, float& hi)
{
    lo = hi = at[0].*coordinate;
    for (size_t i = 0; i < n; ++i) {
        const float v = at[i].*coordinate;
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

// Stores bounds formed in mesh space: the radius scaled by the largest scale factor, the sphere valid.
void storeBounds(MeshGeometry& g, const quadbounds::QuadBounds& b)
{
    g.SphereCenter = b.Centre;
    g.SphereRadius = static_cast<float>(double(meshmath::maxComponent(g.Scale)) * b.Radius);
    g.BoxMin = b.BoxMin;
    g.BoxMax = b.BoxMax;
    g.SphereValid = -1;
}

// Sphere around the centroid and component-wise box of the first n positions, read from `at` (the vertex
// array, or the positions just written to it).
template <typename Positions> quadbounds::QuadBounds boundPositions(size_t n, const Positions* at)
{
    // One coordinate at a time: loads of one float each. Positions just written one by one would hold up a
    // load that takes two at once until the writes reach the cache.
    double sum[3] = {0, 0, 0};
    quadbounds::QuadBounds b;
    boundCoordinate(at, n, &Positions::x, sum[0], b.BoxMin.x, b.BoxMax.x);
    boundCoordinate(at, n, &Positions::y, sum[1], b.BoxMin.y, b.BoxMax.y);
    boundCoordinate(at, n, &Positions::z, sum[2], b.BoxMin.z, b.BoxMax.z);
    double c[3];
    if ((n & (n - 1)) == 0) {
        // A power of two: the reciprocal is exact, so the product rounds as the quotient does.
        const double inverse = 1.0 / double(n);
        c[0] = sum[0] * inverse;
        c[1] = sum[1] * inverse;
        c[2] = sum[2] * inverse;
    } else {
        c[0] = sum[0] / double(n);
        c[1] = sum[1] / double(n);
        c[2] = sum[2] / double(n);
    }
    const QX_VECTOR3 centre{float(c[0]), float(c[1]), float(c[2])};
    double farthest = 0;
    for (size_t i = 0; i < n; ++i) {
        const Positions& v = at[i];
        const double dx = double(v.x) - centre.x, dy = double(v.y) - centre.y, dz = double(v.z) - centre.z;
        farthest = std::max(farthest, dx * dx + dy * dy + dz * dz);
    }
    b.Centre = centre;
    b.Radius = enclosingRadius(std::sqrt(farthest));
    return b;
}

bool positionAt(const MeshGeometry& g, int64_t k, QX_VECTOR3& out)
{
    if (k < 0 || k >= int64_t(g.Vertices.size())) {
        return false;
    }
    const NormalVertex& v = g.Vertices[size_t(k)];
    out = QX_VECTOR3{v.x, v.y, v.z};
    return true;
}

void setNormal(MeshGeometry& g, int64_t k, QX_VECTOR3 n)
{
    if (k >= 0 && k < int64_t(g.Vertices.size())) {
        NormalVertex& v = g.Vertices[size_t(k)];
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
    }
}

// The triangle's edge cross product; a triangle reaching past the array leaves n as it was.
bool triangleCross(const MeshGeometry& g, int64_t k, QX_VECTOR3& n)
{
    QX_VECTOR3 a, b, c;
    if (!positionAt(g, k, a) || !positionAt(g, k + 1, b) || !positionAt(g, k + 2, c)) {
        return false;
    }
    n = meshmath::cross(meshmath::sub(b, a), meshmath::sub(c, a));
    return true;
}

// ComputeSphere on the record of the mesh; m names the method in errors. `moved` holds the positions just
// written to the first movedCount vertices: read from there, the bounds need not wait for those writes.
void computeSphere(MeshRecord& rec, const char* m, const QX_VECTOR3* moved = nullptr, size_t movedCount = 0)
{
    MeshGeometry& g = rec.Geometry;
    if (g.VertexCount <= 0) {
        return;
    }
    if (g.Optimized == -1) {
        const auto& optimized = rec.OptimizedMesh;
        if (!optimized) {
            throw Error(QX_ERR_INVALID_CALL, meshaccess::methodName(m), "the optimised mesh is missing");
        }
        float radius = 0;
        optimized->ComputeBoundingSphere(g.SphereCenter, radius);
        optimized->ComputeBoundingBox(g.BoxMin, g.BoxMax);
        g.SphereRadius = static_cast<float>(double(meshmath::maxComponent(g.Scale)) * radius);
        g.SphereValid = -1;
        return;
    }
    // Generated and water meshes count vertices the arrays do not hold: bound by what the array has.
    const size_t n = std::min(size_t(g.VertexCount), g.Vertices.size());
    if (n == 0) {
        return;
    }
    storeBounds(g, n <= movedCount ? boundPositions(n, moved) : boundPositions(n, g.Vertices.data()));
}

// Vertices first .. first + count - 1 of both arrays moved to `to` (the range checked by the caller), without
// a new change number.
inline void copyPositions(MeshGeometry& g, int64_t first, const QX_VECTOR3* to, int32_t count)
{
    NormalVertex* nv = g.Vertices.data() + first;
    ColorVertex* cv = g.ColorVertices.data() + first;
    for (int32_t i = 0; i < count; ++i) {
        nv[i].x = cv[i].x = to[i].x;
        nv[i].y = cv[i].y = to[i].y;
        nv[i].z = cv[i].z = to[i].z;
    }
}

inline void writePositions(MeshGeometry& g, int64_t first, const QX_VECTOR3* to, int32_t count)
{
    if (count <= 0) return;
    copyPositions(g, first, to, count);
    meshaccess::verticesChanged(g);
}

// Whether the bulk move may take the mesh with the others: `count` vertices from the start of both arrays,
// bounded by its first four, which are among them. Any other mesh takes the single move (and its errors).
bool plainQuad(const MeshGeometry& g, int32_t count)
{
    if (g.Groups.empty() || g.Groups[0].First != 0 || g.Optimized == -1 || g.VertexCount <= 0) return false;
    return std::min(size_t(g.VertexCount), g.Vertices.size()) == 4 && count >= 4 &&
           size_t(count) <= g.Vertices.size() && size_t(count) <= g.ColorVertices.size();
}

// Asks for the cache lines of the first `bytes` (1 to 192) at p: a quad's vertices in either layout, up to
// four lines. A prefetch never faults, whatever the address.
inline void prefetchQuadForWrite(const void* p, size_t bytes)
{
    const auto* at = static_cast<const char*>(p);
    const size_t last = bytes - 1;
    __builtin_prefetch(at, 1);
    __builtin_prefetch(at + std::min<size_t>(64, last), 1);
    __builtin_prefetch(at + std::min<size_t>(128, last), 1);
    __builtin_prefetch(at + last, 1);
}

// Asks for the lines of the fields a move and its bounds read and write, for writing.
inline void prefetchGeometryForWrite(const MeshGeometry& g)
{
    __builtin_prefetch(&g.Vertices, 1);
    __builtin_prefetch(&g.Scale, 1);
    __builtin_prefetch(&g.BoxMax, 1);
    __builtin_prefetch(&g.Optimized, 1);
}

} // namespace

void Mesh8::ComputeSphere() { computeSphere(recordFor("ComputeSphere"), "ComputeSphere"); }

void Mesh8::MoveVerticesComputeSphere(const QX_VECTOR3* Positions, int32_t Count)
{
    const char* m = "MoveVertexInFace";
    MeshRecord& rec = recordFor(m);
    MeshGeometry& g = rec.Geometry;
    const int64_t first = meshaccess::vertexIndex(g, 0, 0, m);
    const int64_t end = first + std::max(Count, 0);
    if (first < 0 || end > int64_t(g.Vertices.size()) || end > int64_t(g.ColorVertices.size())) {
        // One of the moves fails: move one by one, so the moves before it stay and it reports as it does.
        for (int32_t i = 0; i < Count; ++i) {
            MoveVertex(i, Positions[i].x, Positions[i].y, Positions[i].z, false);
        }
        ComputeSphere();
        return;
    }
    writePositions(g, first, Positions, Count);
    computeSphere(rec, "ComputeSphere", first == 0 ? Positions : nullptr, first == 0 ? size_t(std::max(Count, 0)) : 0);
}

void Mesh8::MoveVerticesComputeSpheres(Mesh8* const* Meshes, size_t MeshCount, const QX_VECTOR3* Positions,
    int32_t Count)
{
    // One pass over the meshes, each kind of memory asked for some meshes ahead of the move, so that many
    // misses are under way at once and none is waited for: the handle's state, then the record (found from
    // the state's slot), then the arrays (found from the record). Plain quads are moved in turn and bounded
    // together in runs; a mesh of any other kind ends the run and moves alone, after the ones before it.
    constexpr size_t kStateAhead = 24, kRecordAhead = 16, kArraysAhead = 8, kRing = 32, kRun = 64;
    static_assert(kRecordAhead < kRing && kArraysAhead < kRecordAhead && kRecordAhead < kStateAhead);
    const size_t stride = size_t(std::max(Count, 0));
    // No move adds a slot: the table's size holds for the whole call.
    auto& table = engineState().mesh.MeshTable;
    const size_t slots = table.size();
    MeshRecord* found[kRing] = {};
    MeshRecord* run[kRun];
    quadbounds::QuadBounds bounds[kRun];
    size_t runStart = 0, runLength = 0;

    const auto askState = [&](size_t i) {
        if (i < MeshCount) __builtin_prefetch(Meshes[i]->state_.get());
    };
    // Null where the handle or its slot is bad: the single move reports it.
    const auto findRecord = [&](size_t i) {
        if (i >= MeshCount) return;
        const State* st = Meshes[i]->state_.get();
        MeshRecord* rec = nullptr;
        if (st != nullptr && st->Slot >= 0 && size_t(st->Slot) < slots) {
            rec = &table[size_t(st->Slot)];
            prefetchGeometryForWrite(rec->Geometry);
        }
        found[i % kRing] = rec;
    };
    const auto askArrays = [&](size_t i) {
        if (i >= MeshCount || found[i % kRing] == nullptr) return;
        const MeshGeometry& g = found[i % kRing]->Geometry;
        __builtin_prefetch(g.Groups.data());
        prefetchQuadForWrite(g.Vertices.data(), 4 * sizeof(NormalVertex));
        prefetchQuadForWrite(g.ColorVertices.data(), 4 * sizeof(ColorVertex));
    };
    // The run's change numbers in move order, as single moves take them, and its bounds.
    const auto finishRun = [&] {
        if (runLength == 0) return;
        quadbounds::boundQuads(Positions + runStart * stride, stride, runLength, bounds);
        const uint64_t change = meshaccess::takeVertexChanges(runLength);
        for (size_t r = 0; r < runLength; ++r) {
            run[r]->Geometry.VertexChange = change + r;
            storeBounds(run[r]->Geometry, bounds[r]);
        }
        runLength = 0;
    };

    for (size_t i = 0; i < kStateAhead; ++i) askState(i);
    for (size_t i = 0; i < kRecordAhead; ++i) findRecord(i);
    for (size_t i = 0; i < kArraysAhead; ++i) askArrays(i);
    for (size_t i = 0; i < MeshCount; ++i) {
        askState(i + kStateAhead);
        findRecord(i + kRecordAhead);
        askArrays(i + kArraysAhead);
        MeshRecord* rec = found[i % kRing];
        if (rec == nullptr || !plainQuad(rec->Geometry, Count)) {
            finishRun();
            Meshes[i]->MoveVerticesComputeSphere(Positions + i * stride, Count);
            continue;
        }
        if (runLength == 0) runStart = i;
        if (Count == 4) {
            copyPositions(rec->Geometry, 0, Positions + i * 4, 4);
        } else {
            copyPositions(rec->Geometry, 0, Positions + i * stride, Count);
        }
        run[runLength++] = rec;
        if (runLength == kRun) finishRun();
    }
    finishRun();
}

void Mesh8::GetBoundingSphere(QX_VECTOR3& Center, float& Radius, bool LocalSpace)
{
    if (recordFor("GetBoundingSphere").Geometry.SphereValid == 0) {
        ComputeSphere();
    }
    const MeshRecord& rec = recordFor("GetBoundingSphere");
    Center = LocalSpace ? rec.Geometry.SphereCenter
                        : meshmath::transformCoord(rec.Geometry.SphereCenter, rec.WorldTransform);
    Radius = rec.Geometry.SphereRadius;
}

void Mesh8::GetBoundingBox(QX_VECTOR3& BoxMin, QX_VECTOR3& BoxMax, bool LocalSpace)
{
    if (recordFor("GetBoundingBox").Geometry.SphereValid == 0) {
        ComputeSphere();
    }
    const MeshRecord& rec = recordFor("GetBoundingBox");
    if (LocalSpace) {
        BoxMin = rec.Geometry.BoxMin;
        BoxMax = rec.Geometry.BoxMax;
    } else {
        BoxMin = meshmath::transformCoord(rec.Geometry.BoxMin, rec.WorldTransform);
        BoxMax = meshmath::transformCoord(rec.Geometry.BoxMax, rec.WorldTransform);
    }
}

// Strip groups get one unit normal from their first triangle; list groups the unnormalised cross product of
// each triangle. A step that reaches past the arrays is passed over and the last normal found is written.
void Mesh8::ComputeNormals()
{
    state("ComputeNormals");
    MeshRecord* rec = nullptr;
    try {
        rec = &recordFor("ComputeNormals");
    } catch (const Error&) {
        return;
    }
    MeshGeometry& g = rec->Geometry;
    if (g.Optimized == -1) {
        // The optimised mesh carries its own normals; the vertex arrays are not touched.
        if (rec->OptimizedMesh) rec->OptimizedMesh->ComputeNormals();
        return;
    }
    QX_VECTOR3 n;
    const int64_t size = int64_t(g.Vertices.size());
    for (int32_t gi = 1; gi <= g.GroupCount && gi < int32_t(g.Groups.size()); ++gi) {
        const FaceGroup& face = g.Groups[size_t(gi)];
        const int64_t first = face.First;
        const int64_t last = std::min<int64_t>(int64_t(face.Count) - 1, size - first - 1);
        if (g.PrimitiveType == QX_TRIANGLESTRIP) {
            if (triangleCross(g, first, n)) {
                n = meshmath::normalize(n);
            }
            for (int64_t k = 0; k <= last; ++k) {
                setNormal(g, first + k, n);
            }
            continue;
        }
        for (int64_t i = 0; i <= last; i += 3) {
            triangleCross(g, first + i, n);
            setNormal(g, first + i, n);
            setNormal(g, first + i + 1, n);
            setNormal(g, first + i + 2, n);
        }
    }
    meshaccess::verticesChanged(g);
}

void Mesh8::FlipBillboard(bool LeftRight, bool TopBottom)
{
    const char* m = "FlipBillboard";
    MeshGeometry& g = recordFor(m).Geometry;
    if (g.Vertices.size() < 4 || g.ColorVertices.size() < 4) {
        meshaccess::outOfRange(m, "a billboard needs vertices 0 to 3");
    }
    auto flip = [&](auto& vs) {
        if (LeftRight) {
            const float t = vs[1].u;
            vs[0].u = vs[2].u;
            vs[1].u = vs[3].u;
            vs[2].u = t;
            vs[3].u = t;
        }
        if (TopBottom) {
            const float t = vs[2].v;
            vs[0].v = vs[1].v;
            vs[2].v = vs[3].v;
            vs[1].v = t;
            vs[3].v = t;
        }
    };
    flip(g.Vertices);
    flip(g.ColorVertices);
    meshaccess::verticesChanged(g);
}

} // namespace qx
