// The mesh table: its per-thread state, the creation of meshes and the reset of the table.
#include "engine/mesh/MeshTable.h"

#include "engine/mesh/MeshAccess.h"

#include <algorithm>
#include <utility>

namespace qx {

namespace {

void setIdentity(QX_MATRIX& m) { m = QX_MATRIX{}; }

auto meshEntry(MeshState& ms)
{
    return inUseOf(ms.MeshTable);
}

// The first free slot from 1, 0 when every slot is in use.
int16_t findFreeSlot(MeshState& ms)
{
    return static_cast<int16_t>(ms.FreeSlots.lowestFree(coveredSlots(ms.MeshCount, ms.MeshTable), meshEntry(ms)));
}

void noteSlotFree(MeshState& ms, int16_t slot)
{
    ms.FreeSlots.refresh(coveredSlots(ms.MeshCount, ms.MeshTable), meshEntry(ms), slot);
}

// A slot an actor marked free may still hold its old handle: release it before the slot is filled, then
// start from a cleared record so the new mesh inherits no vertices, bounds or hierarchy.
void clearSlot(int16_t slot)
{
    {
        Mesh8 old = std::move(engineState().mesh.MeshTable[static_cast<size_t>(slot)].Owner);
    }
    engineState().mesh.MeshTable[static_cast<size_t>(slot)] = MeshRecord{};
}

// A free slot, cleared, or a new one at the end.
int16_t takeSlot(MeshState& ms)
{
    int16_t slot = findFreeSlot(ms);
    if (slot != 0) {
        clearSlot(slot);
        return slot;
    }
    return static_cast<int16_t>(ms.FreeSlots.append(
        coveredSlots(ms.MeshCount, ms.MeshTable), kMaxMeshSlots, meshEntry(ms),
        [&ms] {
            ms.MeshTable.emplace_back();
            ms.RecordOfSlot.push_back(&ms.MeshTable.back());
            ms.MeshCount = static_cast<int16_t>(ms.MeshCount + 1);
        },
        [] { meshaccess::overflow("CreateMeshBuilder", "the mesh table is full: at most 32767 meshes"); }));
}

} // namespace

MeshState::MeshState() : MeshTable(1)
{
    // Room for every slot at once: a list that grew step by step would leave its old blocks among the records
    // and arrays of the meshes made after them, which are then no longer in the order they were made.
    RecordOfSlot.reserve(static_cast<size_t>(kMaxMeshSlots) + 1);
    RecordOfSlot.push_back(&MeshTable[0]);
}

MeshState::~MeshState() { Life.reset(); }

Mesh8::State::State() : KeyFrameAnimator(std::make_shared<KeyFrameAnim8>()) {}

// Teardown of the last reference: frees the slot this handle still owns.
Mesh8::State::~State()
{
    KeyFrameAnimator.reset();
    const std::shared_ptr<int> alive = TableLife.lock();
    if (!alive || !Table) {
        return;
    }
    try {
        auto& table = Table->MeshTable;
        if (Slot < 0 || static_cast<size_t>(Slot) >= table.size()) {
            return;
        }
        MeshRecord& rec = table[static_cast<size_t>(Slot)];
        if (rec.OwnerGeneration != Generation) {
            return; // the slot belongs to a newer mesh
        }
        rec.AdjacencyBuffer.reset();
        rec.OptimizedMesh.reset();
        rec.ProgressiveMesh.reset();
        rec.SkinMesh.reset();
        rec.Water.GridIndexBuffer.reset();
        rec.Water.GridVertexBuffer.reset();
        releaseSkinMesh(rec.SkinPart);
        rec.Name.clear();
        rec.InUse = 0;
        rec.Enabled = 0;
        rec.Geometry.Groups.assign(1, FaceGroup{});
        rec.CullMode = QX_DOUBLESIDED;
        rec.Geometry.GroupCount = 0;
        noteSlotFree(*Table, Slot);
    } catch (...) {
        // Teardown passes over failures: nothing may escape a release.
    }
}

void markMeshSlotFree(int16_t slot)
{
    meshaccess::slotRecord(slot, "markMeshSlotFree").InUse = 0;
    noteSlotFree(engineState().mesh, slot);
}

void releaseSkinMesh(SkinPart& skin) noexcept
{
    for (MeshContainer& c : skin.Containers) {
        c.DrawableMesh.reset();
        c.SkinMesh.reset();
    }
    // Counts, sets and the skinned flag go too: a freed slot is reused without being cleared.
    skin = SkinPart{};
}

Mesh8 createMeshInTable(const std::string& name)
{
    MeshState& ms = engineState().mesh;
    const int16_t slot = takeSlot(ms);

    MeshRecord& rec = ms.MeshTable[static_cast<size_t>(slot)];
    rec.InUse = -1;
    ms.FreeSlots.sync(slot, true);
    rec.Enabled = -1;
    Mesh8 owner = Mesh8::construct();
    rec.OwnerGeneration = ms.NextGeneration++;
    owner.state_->Generation = rec.OwnerGeneration;
    rec.Owner = owner;
    rec.Name = name.empty() ? "Mesh" + std::to_string(slot) : name;
    // Room for the first face too: most meshes get one, and a growth would leave the groups' old place empty.
    rec.Geometry.Groups.reserve(3);
    rec.Geometry.Groups.assign(2, FaceGroup{});
    rec.Geometry.GroupCount = 0;
    rec.Generated = 0;
    owner.SetIndex(slot);
    setIdentity(rec.WorldTransform);
    setIdentity(rec.RotationMatrix);
    setIdentity(rec.LocalTransform);
    rec.Geometry.PrimitiveType = QX_TRIANGLELIST;
    rec.Geometry.Optimized = 0;
    rec.Geometry.Scale = QX_VECTOR3{1, 1, 1};
    rec.Geometry.GroupCount = 1;
    rec.Geometry.BuildLocalMatrix = -1;
    owner.SetGroupPointer(1);
    rec.CullMode = QX_DOUBLESIDED;
    rec.Geometry.VertexType = QX_NORMAL_VERTEX;
    rec.Enabled = -1;
    rec.MatrixDirty = -1;
    return owner;
}

void resetMeshTable()
{
    MeshState& ms = engineState().mesh;
    ms.Life = std::make_shared<int>(0); // detaches every handle made so far
    std::deque<MeshRecord> old;
    old.swap(ms.MeshTable);
    ms.MeshTable.resize(1);
    ms.RecordOfSlot.assign(1, &ms.MeshTable[0]);
    ms.MeshCount = 0;
    ms.CollisionPrecision = 30.0f;
    ms.FreeSlots.clear();
    old.clear();
}

} // namespace qx
