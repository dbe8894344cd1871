// Mesh8 bounds (sphere and box in mesh space), vertex normals and the billboard texture flip.
#include "engine/mesh/Mesh8.h"

#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshMath.h"
#include "engine/mesh/QuadBounds.h"
#include "engine/mesh/SkinPositions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <emmintrin.h>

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

// The bulk bounds write a mesh's sphere and box as one row of floats.
static_assert(offsetof(MeshGeometry, SphereRadius) == offsetof(MeshGeometry, SphereCenter) + 12 &&
              offsetof(MeshGeometry, BoxMin) == offsetof(MeshGeometry, SphereCenter) + 16 &&
              offsetof(MeshGeometry, BoxMax) == offsetof(MeshGeometry, SphereCenter) + 28);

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
        // A skinned X mesh keeps its vertices in its skin's meshes: bound them as they stand.
        if (rec.SkinPart.Skinned != 0) {
            const std::vector<QX_VECTOR3> posed = SkinPositions::posed(rec.SkinPart);
            if (!posed.empty()) storeBounds(g, boundPositions(posed.size(), posed.data()));
        }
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
    ColorVertex* cv = g.colorVertices().data() + first;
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

// Bytes the elements of v take: compared instead of element counts, which cost a division each.
template <typename T> size_t spanBytes(const std::vector<T>& v)
{
    return size_t(reinterpret_cast<const char*>(std::to_address(v.end())) -
                  reinterpret_cast<const char*>(std::to_address(v.begin())));
}

// Whether the bulk move may take the mesh with the others: `count` vertices from the start of both arrays,
// bounded by its first four, which are among them. Any other mesh takes the single move (and its errors).
bool plainQuad(const MeshGeometry& g, int32_t count)
{
    if (g.Groups.empty() || g.Groups[0].First != 0 || g.Optimized == -1 || count < 4) return false;
    // Both arrays hold `count` (so at least four) vertices, and the bounds take exactly four of them: the
    // least of VertexCount and the array's size is 4.
    const size_t normalBytes = spanBytes(g.Vertices);
    return size_t(count) * sizeof(NormalVertex) <= normalBytes &&
           size_t(count) * sizeof(ColorVertex) <= spanBytes(g.ColorStore) &&
           (g.VertexCount == 4 || (g.VertexCount > 4 && normalBytes == 4 * sizeof(NormalVertex)));
}

// Asks for the line at p + Offset. Written out: GCC left out the __builtin_prefetch calls of the arrays' and face
// group's lines in this loop, so those were never asked for. A prefetch never faults, whatever the address.
template <size_t Offset = 0> inline void prefetchLine(const void* p)
{
    asm volatile("prefetcht0 %c1(%0)" : : "r"(p), "i"(Offset));
}

// Asks for the lines of the bytes at p .. p + Last. With `p` 16-byte aligned (as vector storage is, and the
// records are in the table), below 144 bytes they lie on at most three lines: the first, the next and the last
// byte's.
template <size_t Last> inline void prefetchSpan(const void* p)
{
    static_assert(Last < 144);
    prefetchLine(p);
    if constexpr (Last >= 64) prefetchLine<64>(p);
    prefetchLine<Last>(p);
}

// A move and its bounds read and write the geometry from Vertices up to ColorPositionsBehind.
constexpr bool touchedBefore(size_t offset) { return offset < offsetof(MeshGeometry, ColorPositionsBehind); }
static_assert(offsetof(MeshGeometry, Vertices) == 0 && touchedBefore(offsetof(MeshGeometry, ColorStore)) &&
              touchedBefore(offsetof(MeshGeometry, Groups)) && touchedBefore(offsetof(MeshGeometry, VertexChange)) &&
              touchedBefore(offsetof(MeshGeometry, Scale)) && touchedBefore(offsetof(MeshGeometry, VertexCount)) &&
              touchedBefore(offsetof(MeshGeometry, BoxMax)) && touchedBefore(offsetof(MeshGeometry, Optimized)) &&
              touchedBefore(offsetof(MeshGeometry, SphereValid)));
constexpr size_t kGeometryLast =
    offsetof(MeshGeometry, ColorPositionsBehind) + sizeof(MeshGeometry::ColorPositionsBehind) - 1;

// The last byte of a quad's positions in the normal vertices.
constexpr size_t kNormalQuadLast = 3 * sizeof(NormalVertex) + 3 * sizeof(float) - 1;

// Asks for the line of the first face group's First.
inline void prefetchFirstGroup(const MeshGeometry& g) { prefetchLine<offsetof(FaceGroup, First)>(g.Groups.data()); }

// Writes a position's x, y and z (and nothing after them) to the vertex.
inline void storePosition(NormalVertex& n, __m128 p)
{
    // The integer shuffle leaves p as it is, where the float one would need a copy of it first.
    const __m128 z = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(p), _MM_SHUFFLE(2, 2, 2, 2)));
    _mm_storel_pi(reinterpret_cast<__m64*>(&n.x), p);
    _mm_store_ss(&n.z, z);
}

// The same with AVX's masked store. Written out: the file is compiled for every x86-64, and the moves take this
// only where the processor has AVX.
inline void storePositionMasked(NormalVertex& n, __m128 p, __m128i xyzMask)
{
    using Position = float[3];
    asm volatile("vmaskmovps %1, %2, %0" : "=m"(reinterpret_cast<Position&>(n.x)) : "x"(p), "x"(xyzMask));
}

// Meshes given as pointers to their handles; a row of handles is indexed as it is.
struct HandlePointers {
    Mesh8* const* at;
    Mesh8& operator[](size_t i) const { return *at[i]; }
};

// Positions in a row: mesh i's Count positions from Positions[i * Count].
class RowPositions {
public:
    RowPositions(const QX_VECTOR3* at, int32_t count) : at_(at), stride_(size_t(std::max(count, 0))) {}

    const QX_VECTOR3* row(size_t i, std::vector<QX_VECTOR3>&) const { return at_ + i * stride_; }

    // Position v of quad i, x, y and z in the first three lanes. Four-float loads stay within the quad: the
    // last position is read with the float before it.
    __m128 position(size_t i, int v) const
    {
        const auto* p = reinterpret_cast<const float*>(at_ + i * 4);
        if (v < 3) return _mm_loadu_ps(p + 3 * v);
        const __m128 last = _mm_loadu_ps(p + 8);
        return _mm_shuffle_ps(last, last, _MM_SHUFFLE(3, 3, 2, 1));
    }

private:
    const QX_VECTOR3* at_;
    size_t stride_;
};

// Positions given by number into an array of points; Stride is the points' size when known here (0: given).
template <size_t Stride = 0> class IndexedPoints {
public:
    IndexedPoints(const void* points, size_t stride, const int32_t* indices, int32_t count)
        : points_(static_cast<const unsigned char*>(points)), stride_(stride), indices_(indices),
          count_(size_t(std::max(count, 0)))
    {
    }

    const QX_VECTOR3* row(size_t i, std::vector<QX_VECTOR3>& scratch) const
    {
        scratch.resize(count_);
        for (size_t v = 0; v < count_; ++v)
            std::memcpy(&scratch[v], point(indices_[i * count_ + v]), sizeof(QX_VECTOR3));
        return scratch.data();
    }

    // Position v of quad i. Only for points of 16 bytes or more: each is read with one four-float load.
    __m128 position(size_t i, int v) const { return load(indices_[i * 4 + size_t(v)]); }

private:
    const unsigned char* point(int32_t k) const { return points_ + size_t(k) * (Stride != 0 ? Stride : stride_); }

    __m128 load(int32_t k) const { return _mm_loadu_ps(reinterpret_cast<const float*>(point(k))); }

    const unsigned char* points_;
    size_t stride_;
    const int32_t* indices_;
    size_t count_;
};

} // namespace

void Mesh8::ComputeSphere() { computeSphere(recordFor("ComputeSphere"), "ComputeSphere"); }

void Mesh8::MoveVerticesComputeSphere(const QX_VECTOR3* Positions, int32_t Count)
{
    const char* m = "MoveVertexInFace";
    MeshRecord& rec = recordFor(m);
    MeshGeometry& g = rec.Geometry;
    const int64_t first = meshaccess::vertexIndex(g, 0, 0, m);
    const int64_t end = first + std::max(Count, 0);
    if (first < 0 || end > int64_t(g.Vertices.size()) || end > int64_t(g.colorVertices().size())) {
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

template <int32_t Fixed, bool Masked, typename Handles, typename Source>
void Mesh8::moveQuadsComputeSpheres(Handles Meshes, size_t MeshCount, int32_t Count, const Source from)
{
    // One pass over the meshes, each kind of memory asked for some meshes ahead of the move, so that many
    // misses are under way at once and none is waited for: the handle's state, then the record (found from
    // the state's slot), then the arrays (found from the record). Plain quads are moved in turn and bounded
    // together in runs; a mesh of any other kind ends the run and moves alone, after the ones before it.
    // The meshes go in chunks, each with its geometries in a row, so that the steady part of the loop needs no
    // test of where the meshes end. Fixed is Count when known here (4: the positions are taken as quads);
    // Masked: the quads' positions are written with masked stores.
    constexpr size_t kStateAhead = 24, kRecordAhead = 16, kArraysAhead = 8, kChunk = 256, kRun = 64;
    static_assert(kArraysAhead < kRecordAhead && kRecordAhead < kStateAhead && kStateAhead < kChunk);
    const int32_t count = Fixed != 0 ? Fixed : Count;
    // No move adds a slot: the table holds for the whole call.
    MeshRecord* const* table = engineState().mesh.RecordOfSlot.data();
    const size_t slots = engineState().mesh.RecordOfSlot.size();
    // The meshes' geometries; where the handle or its slot is bad, an empty one (never written), which is no
    // plain quad: the mesh then takes the single move, which reports it.
    MeshGeometry* found[kChunk];
    static MeshGeometry none;
    quadbounds::QuadTarget bounds[kRun];
    // The first four positions of the run's meshes in a row as floats, and room for a four-float write past the
    // last.
    alignas(16) float staged[kRun * 12 + 4];
    std::vector<QX_VECTOR3> scratch;
    const Source quads = from; // the loop's own copy, kept in registers: the single moves take `from`
    const __m128i xyzMask = _mm_set_epi32(0, -1, -1, -1);
    size_t runLength = 0;
    // The run's change numbers are taken in move order, as single moves take them: nothing else takes one
    // until the run is finished.
    uint64_t change = meshaccess::nextVertexChange();

    const auto askState = [&](size_t i) { prefetchLine(Meshes[i].state_.get()); };
    const auto findRecord = [&](size_t i, size_t k) {
        const State* st = Meshes[i].state_.get();
        MeshGeometry* g = &none;
        // A negative slot is taken as a number past any table.
        if (st != nullptr && size_t(int64_t(st->Slot)) < slots) {
            g = &table[size_t(int64_t(st->Slot))]->Geometry;
            prefetchSpan<kGeometryLast>(g);
        }
        found[k] = g;
    };
    const auto askArrays = [&](size_t k) {
        const MeshGeometry& g = *found[k];
        prefetchFirstGroup(g);
        prefetchSpan<kNormalQuadLast>(g.Vertices.data());
    };
    // Takes the run's change numbers and forms its bounds (a mesh twice in a run keeps its later bounds, as
    // after single moves).
    const auto finishRun = [&] {
        if (runLength == 0) return;
        change = meshaccess::takeVertexChanges(runLength) + runLength;
        quadbounds::boundQuads(reinterpret_cast<const QX_VECTOR3*>(staged), 4, runLength, bounds);
        runLength = 0;
    };
    // Out of line, and reaching none of the loop's own variables, which then stay in registers.
    const auto moveAlone = [Meshes, Count, &from, &scratch](size_t i) __attribute__((noinline, cold)) {
        Meshes[i].MoveVerticesComputeSphere(from.row(i, scratch), Count);
    };
    const auto move = [&](size_t i, size_t k) {
        MeshGeometry& g = *found[k];
        if (!plainQuad(g, count)) {
            finishRun();
            moveAlone(i);
            change = meshaccess::nextVertexChange();
            return;
        }
        float* stage = staged + runLength * 12;
        if constexpr (Fixed == 4) {
            // Read once: the compiler cannot tell the vertex writes from the array's own pointer. The colour
            // vertices take these positions when next used: the terrain's quads are never drawn or saved from
            // them, and writing them took about a fifth of a full terrain update's time.
            NormalVertex* nv = g.Vertices.data();
            g.ColorPositionsBehind = 4;
            for (int v = 0; v < 4; ++v) {
                const __m128 p = quads.position(i, v);
                if constexpr (Masked) {
                    storePositionMasked(nv[v], p, xyzMask);
                } else {
                    storePosition(nv[v], p);
                }
                _mm_storeu_ps(stage + 3 * v, p); // the next one overwrites the fourth float
            }
        } else {
            const QX_VECTOR3* to = nullptr;
            try {
                to = from.row(i, scratch);
            } catch (...) {
                // The meshes before it are moved: they take their change numbers and bounds.
                finishRun();
                throw;
            }
            copyPositions(g, 0, to, count);
            std::memcpy(stage, to, 4 * sizeof(QX_VECTOR3));
        }
        bounds[runLength] = quadbounds::QuadTarget{&g.SphereCenter, meshmath::maxComponent(g.Scale)};
        g.VertexChange = change + runLength;
        g.SphereValid = -1;
        if (++runLength == kRun) finishRun();
    };

    for (size_t first = 0; first < MeshCount; first += kChunk) {
        const size_t n = std::min(kChunk, MeshCount - first);
        for (size_t k = 0; k < std::min(kStateAhead, n); ++k) askState(first + k);
        for (size_t k = 0; k < std::min(kRecordAhead, n); ++k) findRecord(first + k, k);
        for (size_t k = 0; k < std::min(kArraysAhead, n); ++k) askArrays(k);
        size_t k = 0;
        for (; k + kStateAhead < n; ++k) {
            askState(first + k + kStateAhead);
            findRecord(first + k + kRecordAhead, k + kRecordAhead);
            askArrays(k + kArraysAhead);
            move(first + k, k);
        }
        for (; k < n; ++k) {
            if (k + kRecordAhead < n) findRecord(first + k + kRecordAhead, k + kRecordAhead);
            if (k + kArraysAhead < n) askArrays(k + kArraysAhead);
            move(first + k, k);
        }
    }
    finishRun();
}

void Mesh8::MoveVerticesComputeSpheres(Mesh8* const* Meshes, size_t MeshCount, const QX_VECTOR3* Positions,
    int32_t Count)
{
    const RowPositions from(Positions, Count);
    if (Count != 4) {
        moveQuadsComputeSpheres<0, false>(HandlePointers{Meshes}, MeshCount, Count, from);
    } else if (meshaccess::maskedVertexStores()) {
        moveQuadsComputeSpheres<4, true>(HandlePointers{Meshes}, MeshCount, Count, from);
    } else {
        moveQuadsComputeSpheres<4, false>(HandlePointers{Meshes}, MeshCount, Count, from);
    }
}

void Mesh8::MoveVerticesToPointsComputeSpheres(Mesh8* Meshes, size_t MeshCount, const void* Points,
    size_t PointStride, const int32_t* Indices, int32_t Count)
{
    // Points of 16 bytes (the terrain's) are found with a shift; narrower ones cannot be read four floats at a time.
    const IndexedPoints<> given(Points, PointStride, Indices, Count);
    if (Count != 4 || PointStride < sizeof(__m128)) {
        moveQuadsComputeSpheres<0, false>(Meshes, MeshCount, Count, given);
    } else if (PointStride != sizeof(__m128)) {
        moveQuadsComputeSpheres<4, false>(Meshes, MeshCount, Count, given);
    } else if (meshaccess::maskedVertexStores()) {
        moveQuadsComputeSpheres<4, true>(Meshes, MeshCount, Count,
            IndexedPoints<sizeof(__m128)>(Points, PointStride, Indices, Count));
    } else {
        moveQuadsComputeSpheres<4, false>(Meshes, MeshCount, Count,
            IndexedPoints<sizeof(__m128)>(Points, PointStride, Indices, Count));
    }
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
    if (g.Vertices.size() < 4 || g.colorVertices().size() < 4) {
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
    flip(g.colorVertices());
    meshaccess::verticesChanged(g);
}

} // namespace qx
