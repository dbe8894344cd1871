// The terrain's block meshes: building and moving them.
#include "editor/terrain/BlockMeshes.h"

#include "editor/terrain/ModVariables.h"
#include "engine/core/Error.h"
#include "engine/core/Globals8.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/scene/Scene8.h"
#include "runtime/NumberText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include <emmintrin.h>

namespace BlockMeshes {

namespace {

// Runs one engine call; with passOver a failure is dropped.
template <typename Call>
void step(bool passOver, Call&& call)
{
    if (!passOver) {
        call();
        return;
    }
    try {
        call();
    } catch (...) {
    }
}

// What the block meshes were last moved to: the corners of every block and the coordinates of every point
// (as bits, so that a change of -0 to 0 counts), with the blocks each point is a corner of.
struct Snapshot {
    bool valid = false;
    std::vector<float> corners;          // Corner1 to Corner4 of every block, as the blocks hold them
    std::vector<int32_t> cornerAt;       // per block in mesh vertex order: places in the points array, -1 outside
    std::vector<uint32_t> coords;        // X, Y, Z of every point and a fourth word, never compared
    std::vector<int32_t> firstUse;       // per point: where its blocks start in `uses`
    std::vector<int32_t> uses;           // block numbers, grouped by point
    std::vector<uint8_t> queued;         // per block: already in `dirty`
    std::vector<int32_t> dirty;
    std::vector<int32_t> changed;    // one place per point: the points that moved, first
    std::vector<uint8_t> pointMoved; // per place in the points array plus one (0: outside): moved at the last look
    std::vector<int32_t> outside;    // the blocks with a corner outside the points, in block order
};

Snapshot snapshot;

static_assert(kVertexCount == 4, "a block's corners are checked together");
// A block's corners are compared as one row of four floats, a point's coordinates as the first three of four.
static_assert(offsetof(TerrainBlock, Corner2) == offsetof(TerrainBlock, Corner1) + 4 &&
              offsetof(TerrainBlock, Corner3) == offsetof(TerrainBlock, Corner1) + 8 &&
              offsetof(TerrainBlock, Corner4) == offsetof(TerrainBlock, Corner1) + 12);
static_assert(sizeof(TerrainPoint) == 16 && offsetof(TerrainPoint, X) == 0 && offsetof(TerrainPoint, Y) == 4 &&
              offsetof(TerrainPoint, Z) == 8);

using Words = uint32_t __attribute__((vector_size(16)));

void blockCorners(const TerrainBlock& k, float* out)
{
    out[0] = k.Corner3;
    out[1] = k.Corner4;
    out[2] = k.Corner1;
    out[3] = k.Corner2;
}

// Point number of a stored corner, or 0 outside the points (the update itself reports such a corner).
int64_t cornerPoint(float corner, int64_t points)
{
    const auto p = static_cast<int64_t>(corner);
    return (p >= 1 && p <= points) ? p : 0;
}

// Takes the snapshot of `blocks` blocks as the meshes now stand.
void takeSnapshot(int64_t blocks)
{
    Snapshot& s = snapshot;
    const int64_t points = static_cast<int64_t>(ModVariables::Points.size());
    s.valid = false;
    s.corners.resize(static_cast<size_t>(blocks) * kVertexCount);
    s.cornerAt.resize(s.corners.size());
    s.coords.resize(static_cast<size_t>(points) * 4);
    s.firstUse.assign(static_cast<size_t>(points) + 2, 0);
    s.outside.clear();
    for (int64_t b = 1; b <= blocks; ++b) {
        const TerrainBlock& k = ModVariables::Blocks[b];
        std::memcpy(&s.corners[static_cast<size_t>(b - 1) * kVertexCount], &k.Corner1, kVertexCount * sizeof(float));
        float c[kVertexCount];
        blockCorners(k, c);
        for (int v = 0; v < kVertexCount; ++v) {
            const int64_t p = cornerPoint(c[v], points);
            ++s.firstUse[static_cast<size_t>(p) + 1];
            s.cornerAt[static_cast<size_t>(b - 1) * kVertexCount + v] = static_cast<int32_t>(p - 1);
        }
        const int32_t* at = &s.cornerAt[static_cast<size_t>(b - 1) * kVertexCount];
        if ((at[0] | at[1] | at[2] | at[3]) < 0) s.outside.push_back(static_cast<int32_t>(b));
    }
    for (size_t i = 1; i < s.firstUse.size(); ++i) s.firstUse[i] += s.firstUse[i - 1];
    s.uses.resize(static_cast<size_t>(s.firstUse.back()));
    std::vector<int32_t> next(s.firstUse.begin(), s.firstUse.end() - 1);
    for (int64_t b = 1; b <= blocks; ++b) {
        const int32_t* at = &s.cornerAt[static_cast<size_t>(b - 1) * kVertexCount];
        for (int v = 0; v < kVertexCount; ++v) {
            s.uses[static_cast<size_t>(next[static_cast<size_t>(at[v] + 1)]++)] = static_cast<int32_t>(b);
        }
    }
    if (points > 0) {
        std::memcpy(s.coords.data(), ModVariables::Points.data(), static_cast<size_t>(points) * sizeof(TerrainPoint));
    }
    s.queued.assign(static_cast<size_t>(blocks) + 1, 0);
    s.changed.resize(static_cast<size_t>(points));
    s.pointMoved.assign(static_cast<size_t>(points) + 1, 0);
    s.dirty.clear();
    s.valid = true;
}

// The scans over every block and point, in VEX form where the processor has AVX2: their loads fold into the
// compares.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QX_SCAN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QX_SCAN_CLONES
#endif

// Whether the snapshot still describes the blocks, their corners and the number of points.
QX_SCAN_CLONES bool snapshotFits(int64_t blocks)
{
    const Snapshot& s = snapshot;
    if (!s.valid || s.corners.size() != static_cast<size_t>(blocks) * kVertexCount ||
        s.coords.size() != ModVariables::Points.size() * 4) {
        return false;
    }
    if (ModVariables::Blocks.size() < static_cast<size_t>(blocks)) return false;
    // Every block looked at without a branch: the differences of all corners gathered, then tested once.
    const auto* block =
        reinterpret_cast<const unsigned char*>(ModVariables::Blocks.data()) + offsetof(TerrainBlock, Corner1);
    const auto* kept = reinterpret_cast<const unsigned char*>(s.corners.data());
    const auto differs = [&](int64_t b) {
        Words now, was;
        std::memcpy(&now, block + static_cast<size_t>(b) * sizeof(TerrainBlock), sizeof now);
        std::memcpy(&was, kept + static_cast<size_t>(b) * sizeof was, sizeof was);
        return now ^ was;
    };
    Words differ = {0, 0, 0, 0};
    int64_t b = 0;
    for (; b + 4 <= blocks; b += 4) differ |= (differs(b) | differs(b + 1)) | (differs(b + 2) | differs(b + 3));
    for (; b < blocks; ++b) differ |= differs(b);
    return (differ[0] | differ[1] | differ[2] | differ[3]) == 0;
}

// Marks the points whose coordinates changed since the snapshot (the snapshot takes the new ones); returns how
// many there are.
QX_SCAN_CLONES size_t findMovedPoints()
{
    Snapshot& s = snapshot;
    const auto points = static_cast<size_t>(ModVariables::Points.size());
    const auto* point = reinterpret_cast<const unsigned char*>(ModVariables::Points.data());
    auto* kept = reinterpret_cast<unsigned char*>(s.coords.data());
    uint8_t* moved = s.pointMoved.data() + 1;
    // Point p's words compared as bits, each all set where it is the same (the fourth is not a coordinate).
    const auto compare = [&](size_t p) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(point + p * sizeof(TerrainPoint)));
        auto* was = reinterpret_cast<__m128i*>(kept + p * sizeof(__m128i));
        const __m128i same = _mm_cmpeq_epi32(now, _mm_loadu_si128(was));
        _mm_storeu_si128(was, now);
        return same;
    };
    // Four points a step: their words narrowed to bytes, a point's four bytes in one lane, then 1 in each lane
    // whose X, Y or Z differs.
    const __m128i fourth = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m128i one = _mm_set1_epi32(1);
    __m128i counts = _mm_setzero_si128();
    size_t p = 0;
    for (; p + 4 <= points; p += 4) {
        const __m128i front = _mm_packs_epi32(compare(p), compare(p + 1));
        const __m128i back = _mm_packs_epi32(compare(p + 2), compare(p + 3));
        const __m128i bytes = _mm_or_si128(_mm_packs_epi16(front, back), fourth);
        const __m128i differs = _mm_add_epi32(_mm_cmpeq_epi32(bytes, _mm_set1_epi32(-1)), one);
        counts = _mm_add_epi32(counts, differs);
        const __m128i flags = _mm_packus_epi16(_mm_packs_epi32(differs, differs), differs);
        const int32_t four = _mm_cvtsi128_si32(flags);
        std::memcpy(moved + p, &four, sizeof four);
    }
    uint32_t lane[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), counts);
    size_t count = size_t(lane[0]) + lane[1] + lane[2] + lane[3];
    for (; p < points; ++p) {
        moved[p] = (_mm_movemask_ps(_mm_castsi128_ps(compare(p))) & 7) != 7 ? 1 : 0;
        count += moved[p];
    }
    return count;
}

// Lists the points marked as moved in point order, eight marks passed over at a time where none is set.
void listMovedPoints()
{
    Snapshot& s = snapshot;
    const auto points = static_cast<size_t>(ModVariables::Points.size());
    const uint8_t* moved = s.pointMoved.data() + 1;
    int32_t* changed = s.changed.data();
    size_t count = 0;
    const auto list = [&](size_t from, size_t to) {
        for (size_t p = from; p < to; ++p) {
            changed[count] = static_cast<int32_t>(p + 1);
            count += moved[p];
        }
    };
    size_t p = 0;
    for (; p + 8 <= points; p += 8) {
        uint64_t eight;
        std::memcpy(&eight, moved + p, sizeof eight);
        if (eight != 0) list(p, p + 8);
    }
    list(p, points);
}

// Hands `mover` every block a point that moved since the snapshot is a corner of, in block order; the snapshot
// updated. A failing move leaves the snapshot to be taken again.
template <typename Mover>
void moveDirty(Mover& mover)
{
    Snapshot& s = snapshot;
    s.dirty.clear();
    const size_t changed = findMovedPoints();
    const auto points = static_cast<size_t>(ModVariables::Points.size());
    if (changed * 16 < points) {
        // Few points: their blocks through the lists of uses, then sorted.
        listMovedPoints();
        for (size_t k = 0; k < changed; ++k) {
            const int32_t p = s.changed[k];
            const auto first = static_cast<size_t>(s.firstUse[static_cast<size_t>(p)]);
            const auto last = static_cast<size_t>(s.firstUse[static_cast<size_t>(p) + 1]);
            for (size_t i = first; i < last; ++i) {
                const int32_t b = s.uses[i];
                if (s.queued[static_cast<size_t>(b)] != 0) continue;
                s.queued[static_cast<size_t>(b)] = 1;
                s.dirty.push_back(b);
            }
        }
        std::sort(s.dirty.begin(), s.dirty.end());
        for (int32_t b : s.dirty) s.queued[static_cast<size_t>(b)] = 0;
        for (int32_t b : s.dirty) mover.addKnown(b);
        return;
    }
    // Many: every block's corners looked at in block order, cheaper than the lists and a sort.
    const uint8_t* moved = s.pointMoved.data();
    const int32_t* at = s.cornerAt.data();
    const auto blocks = static_cast<int32_t>(s.corners.size() / kVertexCount);
    const auto dirty = [&](int32_t b) {
        const int32_t* k = at + static_cast<size_t>(b - 1) * kVertexCount;
        return (moved[k[0] + 1] | moved[k[1] + 1] | moved[k[2] + 1] | moved[k[3] + 1]) != 0;
    };
    // Blocks first .. end - 1, each with a corner that moved unless one lies outside the points: those blocks
    // are looked at alone.
    const auto moveRange = [&](int32_t first, int32_t end) {
        auto o = std::lower_bound(s.outside.begin(), s.outside.end(), first);
        for (; o != s.outside.end() && *o < end; ++o) {
            if (first < *o) mover.addKnownRange(first, *o);
            if (dirty(*o)) mover.addKnown(*o);
            first = *o + 1;
        }
        if (first < end) mover.addKnownRange(first, end);
    };
    if (changed == points) {
        // Every point moved, so every block with a corner among them did.
        moveRange(1, blocks + 1);
        return;
    }
    for (int32_t b = 1; b <= blocks;) {
        if (!dirty(b)) {
            ++b;
            continue;
        }
        int32_t end = b + 1;
        while (end <= blocks && dirty(end)) ++end;
        moveRange(b, end);
        b = end;
    }
}

// Moves blocks in block order, in runs of neighbouring blocks through the engine's bulk move (their handles and
// corners lie in a row); a block whose corners lie outside the points moves alone, after the run before it,
// and reports as the single moves do. Blocks whose mesh is nothing are passed over.
class BlockMover {
public:
    // With `cornerAt`, the snapshot's corners of every block; without, each block's corners are looked up.
    explicit BlockMover(const int32_t* cornerAt = nullptr) : cornerAt_(cornerAt) {}

    void add(int64_t b)
    {
        qx::Mesh8* found = nullptr;
        int64_t corner[kVertexCount];
        try {
            found = &ModVariables::BlockMeshes[b];
            if (found->isNothing()) return;
            CornerPoints(b, corner);
        } catch (...) {
            // The blocks before this one move first, as they did one at a time (their failure comes first).
            finish();
            throw;
        }
        qx::Mesh8& mesh = *found;
        bool inside = true;
        for (int v = 0; v < kVertexCount; ++v) inside = inside && ModVariables::Points.valid(corner[v]);
        if (!inside) {
            finish();
            // The lookup of the corner outside the points reports, after the vertices before it moved.
            for (int v = 0; v < kVertexCount; ++v) {
                const TerrainPoint& p = ModVariables::Points[corner[v]];
                mesh.MoveVertex(v, p.X, p.Y, p.Z, false);
            }
            mesh.ComputeSphere();
            return;
        }
        if (b != end_ || end_ - first_ == static_cast<int64_t>(kRun)) startRun(b);
        int32_t* at = &own_[static_cast<size_t>(b - first_) * kVertexCount];
        for (int v = 0; v < kVertexCount; ++v) at[v] = static_cast<int32_t>(corner[v] - 1);
        end_ = b + 1;
    }

    // A block of the snapshot (which has checked its number and corners).
    void addKnown(int64_t b)
    {
        const int32_t* at = cornerAt_ + static_cast<size_t>(b - 1) * kVertexCount;
        if (ModVariables::BlockMeshes.data()[b - 1].isNothing()) return;
        if ((at[0] | at[1] | at[2] | at[3]) < 0) {
            add(b); // reports as the single moves do
            return;
        }
        if (b != end_) startRun(b);
        end_ = b + 1;
    }

    // Blocks first .. end - 1 of the snapshot, none with a corner outside the points: runs between the
    // blocks whose mesh is nothing.
    void addKnownRange(int32_t first, int32_t end)
    {
        const qx::Mesh8* mesh = ModVariables::BlockMeshes.data();
        int32_t b = first;
        while (b < end) {
            if (mesh[b - 1].isNothing()) {
                ++b;
                continue;
            }
            if (b != end_) startRun(b);
            int32_t last = b + 1;
            while (last < end && !mesh[last - 1].isNothing()) ++last;
            end_ = last;
            b = last;
        }
    }

    void finish()
    {
        if (end_ == first_) return;
        const int64_t first = first_;
        first_ = end_;
        const int32_t* corners =
            cornerAt_ != nullptr ? cornerAt_ + static_cast<size_t>(first - 1) * kVertexCount : own_.data();
        qx::Mesh8::MoveVerticesToPointsComputeSpheres(ModVariables::BlockMeshes.data() + (first - 1),
            static_cast<size_t>(end_ - first), ModVariables::Points.data(), sizeof(TerrainPoint), corners,
            kVertexCount);
    }

private:
    void startRun(int64_t b)
    {
        finish();
        first_ = end_ = b;
    }

    static constexpr size_t kRun = 256;
    const int32_t* cornerAt_;
    int64_t first_ = 0, end_ = 0; // the run: blocks first_ .. end_ - 1
    std::array<int32_t, kRun * kVertexCount> own_{};
};

qx::Scene8& scene()
{
    if (!ModVariables::EngineScene) throw qx::Error(qx::QX_ERR_OBJECT_MISSING, "CreateMeshBuilder", "Object variable not set");
    return *ModVariables::EngineScene;
}

void buildOne(int64_t b, bool passOver)
{
    qx::Mesh8& mesh = ModVariables::BlockMeshes[b];
    step(passOver, [&] { mesh = scene().CreateMeshBuilder(""); });
    step(passOver, [&] { mesh.SetVertexType(qx::QX_NORMAL_VERTEX); });
    step(passOver, [&] {
        // Looked up for every block: a texture missing here logs its own miss and leaves the quad bare.
        const qx::Texture8 ground = qx::globals().GetTex("Ground").value_or(qx::Texture8{});
        int64_t corner[kVertexCount];
        CornerPoints(b, corner);
        const TerrainPoint& p0 = ModVariables::Points[corner[0]];
        const TerrainPoint& p1 = ModVariables::Points[corner[1]];
        const TerrainPoint& p2 = ModVariables::Points[corner[2]];
        const TerrainPoint& p3 = ModVariables::Points[corner[3]];
        mesh.AddFaceFromPoint(ground, p0.X, p0.Y, p0.Z, p1.X, p1.Y, p1.Z, p2.X, p2.Y, p2.Z, p3.X, p3.Y, p3.Z, 1.0f,
                              1.0f, true, false);
    });
    step(passOver, [&] { mesh.SetCollisionEnable(true); });
    step(passOver, [&] { mesh.SetMeshName(rt::numberText(static_cast<float>(b))); });
    step(passOver, [&] { mesh.ComputeSphere(); });
}

} // namespace

void CornerPoints(int64_t block, int64_t (&points)[kVertexCount])
{
    const TerrainBlock& k = ModVariables::Blocks[block];
    points[0] = static_cast<int64_t>(k.Corner3);
    points[1] = static_cast<int64_t>(k.Corner4);
    points[2] = static_cast<int64_t>(k.Corner1);
    points[3] = static_cast<int64_t>(k.Corner2);
}

void Allocate()
{
    snapshot.valid = false;
    const int32_t count = ModVariables::BlockTotal();
    ModVariables::BlockMeshes.redim(count > 0 ? static_cast<size_t>(count) : 0);
}

void Build(GenerationProgress* progress, bool passOverErrors)
{
    snapshot.valid = false;
    const int64_t count = ModVariables::BlockTotal();
    for (int64_t b = 1; b <= count; ++b) {
        if (passOverErrors && !ModVariables::BlockMeshes.valid(b)) continue;
        buildOne(b, passOverErrors);
        if (progress != nullptr) progress->setValue(static_cast<float>(b));
    }
}

void Update()
{
    const int64_t count =
        std::min<int64_t>(ModVariables::BlockTotal(), static_cast<int64_t>(ModVariables::BlockMeshes.size()));
    try {
        if (!snapshotFits(count)) {
            snapshot.valid = false;
            BlockMover mover;
            for (int64_t b = 1; b <= count; ++b) mover.add(b);
            mover.finish();
            takeSnapshot(count);
            return;
        }
        BlockMover mover(snapshot.cornerAt.data());
        moveDirty(mover);
        mover.finish();
    } catch (...) {
        // Blocks after the failing one were not moved: the next update moves every block again.
        snapshot.valid = false;
        throw;
    }
}

} // namespace BlockMeshes
