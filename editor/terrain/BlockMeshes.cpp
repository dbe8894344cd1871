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
#include <cstring>
#include <vector>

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
    std::vector<float> corners;          // kVertexCount per block, in mesh vertex order
    std::vector<int32_t> cornerAt;       // the same as places in the points array, -1 outside the points
    std::vector<uint32_t> coords;        // X, Y, Z of every point
    std::vector<int32_t> firstUse;       // per point: where its blocks start in `uses`
    std::vector<int32_t> uses;           // block numbers, grouped by point
    std::vector<uint8_t> queued;         // per block: already in `dirty`
    std::vector<int32_t> dirty;
    std::vector<int32_t> changed;    // the points that moved since the snapshot
    std::vector<uint8_t> pointMoved; // per place in the points array plus one (0: outside), all 0 between updates
};

Snapshot snapshot;

static_assert(kVertexCount == 4, "a block's corners are checked together");

void pointBits(const TerrainPoint& p, uint32_t* bits)
{
    std::memcpy(bits, &p.X, sizeof(float));
    std::memcpy(bits + 1, &p.Y, sizeof(float));
    std::memcpy(bits + 2, &p.Z, sizeof(float));
}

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
    s.coords.resize(static_cast<size_t>(points) * 3);
    s.firstUse.assign(static_cast<size_t>(points) + 2, 0);
    for (int64_t b = 1; b <= blocks; ++b) {
        float* c = &s.corners[static_cast<size_t>(b - 1) * kVertexCount];
        blockCorners(ModVariables::Blocks[b], c);
        for (int v = 0; v < kVertexCount; ++v) {
            const int64_t p = cornerPoint(c[v], points);
            ++s.firstUse[static_cast<size_t>(p) + 1];
            s.cornerAt[static_cast<size_t>(b - 1) * kVertexCount + v] = static_cast<int32_t>(p - 1);
        }
    }
    for (size_t i = 1; i < s.firstUse.size(); ++i) s.firstUse[i] += s.firstUse[i - 1];
    s.uses.resize(static_cast<size_t>(s.firstUse.back()));
    std::vector<int32_t> next(s.firstUse.begin(), s.firstUse.end() - 1);
    for (int64_t b = 1; b <= blocks; ++b) {
        const float* c = &s.corners[static_cast<size_t>(b - 1) * kVertexCount];
        for (int v = 0; v < kVertexCount; ++v) {
            s.uses[static_cast<size_t>(next[static_cast<size_t>(cornerPoint(c[v], points))]++)] = static_cast<int32_t>(b);
        }
    }
    for (int64_t p = 1; p <= points; ++p) pointBits(ModVariables::Points[p], &s.coords[static_cast<size_t>(p - 1) * 3]);
    s.queued.assign(static_cast<size_t>(blocks) + 1, 0);
    s.pointMoved.assign(static_cast<size_t>(points) + 1, 0);
    s.dirty.clear();
    s.valid = true;
}

// Whether the snapshot still describes the blocks, their corners and the number of points.
bool snapshotFits(int64_t blocks)
{
    const Snapshot& s = snapshot;
    if (!s.valid || s.corners.size() != static_cast<size_t>(blocks) * kVertexCount ||
        s.coords.size() != ModVariables::Points.size() * 3) {
        return false;
    }
    if (ModVariables::Blocks.size() < static_cast<size_t>(blocks)) return false;
    const TerrainBlock* block = ModVariables::Blocks.data();
    for (int64_t b = 0; b < blocks; ++b) {
        float c[kVertexCount];
        blockCorners(block[b], c);
        if (std::memcmp(c, &s.corners[static_cast<size_t>(b) * kVertexCount], sizeof c) != 0) return false;
    }
    return true;
}

// Calls `move` with the block number of every block a point that moved since the snapshot is a corner of, in
// block order; the snapshot updated. A failing move leaves the snapshot to be taken again.
template <typename Move>
void moveDirty(Move&& move)
{
    Snapshot& s = snapshot;
    s.dirty.clear();
    s.changed.clear();
    const int64_t points = static_cast<int64_t>(ModVariables::Points.size());
    const TerrainPoint* point = ModVariables::Points.data();
    for (int64_t p = 1; p <= points; ++p) {
        uint32_t bits[3];
        pointBits(point[p - 1], bits);
        uint32_t* kept = &s.coords[static_cast<size_t>(p - 1) * 3];
        if (std::memcmp(bits, kept, sizeof bits) == 0) continue;
        std::memcpy(kept, bits, sizeof bits);
        s.changed.push_back(static_cast<int32_t>(p));
    }
    if (s.changed.size() * 16 < static_cast<size_t>(points)) {
        // Few points: their blocks through the lists of uses, then sorted.
        for (int32_t p : s.changed) {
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
        for (int32_t b : s.dirty) move(b);
        return;
    }
    // Many: every block's corners looked at in block order, cheaper than the lists and a sort.
    uint8_t* moved = s.pointMoved.data();
    for (int32_t p : s.changed)
        moved[p] = 1;
    const int32_t* at = s.cornerAt.data();
    const auto blocks = static_cast<int32_t>(s.corners.size() / kVertexCount);
    for (int32_t b = 1; b <= blocks; ++b, at += kVertexCount) {
        if ((moved[at[0] + 1] | moved[at[1] + 1] | moved[at[2] + 1] | moved[at[3] + 1]) != 0) move(b);
    }
    for (int32_t p : s.changed)
        moved[p] = 0;
}

// Moves blocks in block order, in runs through the engine's bulk move; a block whose corners lie outside the
// points moves alone, after the run before it, and reports as the single moves do.
class BlockMover {
public:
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
        int32_t at[kVertexCount];
        for (int v = 0; v < kVertexCount; ++v)
            at[v] = static_cast<int32_t>(corner[v] - 1);
        queue(mesh, at);
    }

    // A block whose mesh and corners the snapshot has checked: `at` holds the corners' places in the points
    // array, -1 for a corner outside them.
    void addKnown(int64_t b, const int32_t* at)
    {
        qx::Mesh8& mesh = ModVariables::BlockMeshes.data()[b - 1];
        if (mesh.isNothing()) return;
        if ((at[0] | at[1] | at[2] | at[3]) < 0) {
            add(b); // reports as the single moves do
            return;
        }
        queue(mesh, at);
    }

    void queue(qx::Mesh8& mesh, const int32_t* at)
    {
        std::memcpy(&corners_[queued_ * kVertexCount], at, sizeof(int32_t) * kVertexCount);
        meshes_[queued_++] = &mesh;
        if (queued_ == kRun) finish();
    }

    void finish()
    {
        const size_t count = queued_;
        queued_ = 0;
        qx::Mesh8::MoveVerticesToPointsComputeSpheres(meshes_.data(), count, ModVariables::Points.data(),
            sizeof(TerrainPoint), corners_.data(), kVertexCount);
    }

private:
    static constexpr size_t kRun = 256;
    std::array<qx::Mesh8*, kRun> meshes_{};
    std::array<int32_t, kRun * kVertexCount> corners_{};
    size_t queued_ = 0;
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
        BlockMover mover;
        const int32_t* cornerAt = snapshot.cornerAt.data();
        moveDirty([&](int32_t b) { mover.addKnown(b, cornerAt + static_cast<size_t>(b - 1) * kVertexCount); });
        mover.finish();
    } catch (...) {
        // Blocks after the failing one were not moved: the next update moves every block again.
        snapshot.valid = false;
        throw;
    }
}

} // namespace BlockMeshes
