// ActorT8: loading a native skinned model into its slot, and the handle's bookkeeping.
#include "engine/actors/ActorT8.h"

#include "engine/actors/ActorQXMReader.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/LoadCharge.h"
#include "engine/core/LoadRefusal.h"
#include "engine/formats/QxoFileIO.h"
#include "engine/mesh/DxBuffer.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/scene/SceneTablesMark.h"

#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <cstring>

namespace qx {

namespace {

// Face attributes of the groups (a later group wins on shared faces) and their texture and material slots.
std::vector<ActorQXMGroup> fillActorGroups(DxMesh& mesh, const ModelQXM::QXMModel& m,
                                           const std::vector<int16_t>& materialSlots,
                                           const std::vector<int16_t>& textureSlots)
{
    // One entry more than the file's groups; the extra entry keeps indices 0. Attributes are
    // zeroed first, so faces outside every group are drawn with group 0. A later group overwrites
    // the faces it shares with an earlier one. A Material of -1 leaves both indices at 0; any
    // other value indexes both slot lists that makeMaterials filled.
    std::vector<ActorQXMGroup> groups(m.Groups.size() + 1);
    std::span<uint32_t> attributes = mesh.LockAttributeBuffer();
    std::fill(attributes.begin(), attributes.end(), 0u);
    for (size_t g = 0; g < m.Groups.size(); ++g) {
        const ModelQXM::QXMGroup& fg = m.Groups[g];
        for (int32_t f = fg.FirstFace; f < fg.EndFace; ++f) attributes[size_t(f)] = uint32_t(g);
        if (fg.Material != -1) {
            groups[g].TextureIndex = textureSlots[size_t(fg.Material)];
            groups[g].MaterialIndex = materialSlots[size_t(fg.Material)];
        }
    }
    mesh.UnlockAttributeBuffer();
    return groups;
}

// The in-place optimisation may reorder and drop vertices: the per-vertex arrays follow its remap.
void optimiseKeepingVertices(DxMesh& mesh, ActorQXMRecord& r)
{
    // Three adjacency entries per face. remap[i] is the old index of new vertex i. An empty remap
    // leaves the per-vertex arrays as they are, and empty VertexBones stay empty.
    std::vector<uint32_t> adjacency(size_t(mesh.GetNumFaces()) * 3);
    mesh.GenerateAdjacency(adjacency);
    const std::vector<uint32_t> remap =
        mesh.OptimizeInplace(DXMESHOPT_COMPACT | DXMESHOPT_ATTRSORT | DXMESHOPT_VERTEXCACHE, adjacency);
    if (remap.empty()) return;
    std::vector<ModelQXM::QXMVertex> vertices(remap.size());
    std::vector<int32_t> bones(r.VertexBones.empty() ? 0 : remap.size());
    for (size_t i = 0; i < remap.size(); ++i) {
        vertices[i] = r.Vertices[remap[i]];
        if (!bones.empty()) bones[i] = r.VertexBones[remap[i]];
    }
    r.Vertices = std::move(vertices);
    r.VertexBones = std::move(bones);
    r.VertexCount = int32_t(r.Vertices.size());
}

} // namespace

// Every method that reaches the model goes through here; a slot outside the table throws a
// subscript error naming that method. The reference points into the table's vector, so it must not
// be kept across anything that can resize the table, such as takeSlot.
ActorQXMRecord& ActorT8::record(const char* method) const
{
    auto& table = engineState().actors.ActorQXMTable;
    if (slot_ < 0 || static_cast<size_t>(slot_) >= table.size()) {
        throw Error(QX_ERR_SUBSCRIPT, std::string("ActorT8.") + method, "the actor table has no slot " + std::to_string(slot_));
    }
    return table[static_cast<size_t>(slot_)];
}

// The first call only checks the slot before any file is read. SceneTablesMark notes the scene
// tables, so any exception during the load gives back the materials and textures made so far
// before the refusal is rethrown as this method's error.
void ActorT8::Load(const std::string& Filename)
{
    const char* method = "ActorT8.Load";
    record("Load");
    std::string name = Filename;
    const SceneTablesMark tables;
    try {
        loadFile(name, method);
    } catch (...) {
        // The model's textures and mesh are part of the load: a refusal there is the reader's error too, and
        // the materials and textures made before it go.
        tables.giveBack();
        LoadRefusal::rethrowAsError(method, name);
    }
}

void ActorT8::loadFile(std::string& name, const char* method)
{
    const std::vector<uint8_t> file = readQxoFile(name, method);
    rt::LoadBudget budget("native actor", file.size(), ModelQXM::kLoadBound);
    ActorQXMReader::LoadedActor loaded;
    try {
        // Format faults become a bad-record error prefixed with the file name; a qx::Error thrown
        // here passes through unchanged.
        loaded = ActorQXMReader::read(file);
        ModelQXM::chargeMeshBuild(loaded.Model, method);
        // The actor keeps the vertices, their source positions and bones, and copies them when optimised.
        chargeLoad(method, loaded.Model.Vertices.size(), 2 * sizeof(ModelQXM::QXMVertex) + sizeof(QX_VECTOR3) + 8);
    } catch (const rt::FormatError& e) {
        throw Error(QX_ERR_BAD_RECORD_NUMBER, method, name + ": " + e.what());
    }
    std::vector<int16_t> materialSlots, textureSlots;
    // The slot lists are made before the mesh and groups, because fillActorGroups indexes them by
    // each group's Material.
    ModelQXM::makeMaterials(loaded.Model, true, true, materialSlots, textureSlots);
    std::shared_ptr<DxMesh> mesh = ModelQXM::buildMesh(loaded.Model);

    // The model is made whole before the slot takes it, so a failing step leaves the slot as it was.
    ActorQXMRecord next;
    next.Vertices = loaded.Model.Vertices;
    next.VertexBones = std::move(loaded.VertexBones);
    next.VertexCount = int32_t(next.Vertices.size());
    next.Groups = fillActorGroups(*mesh, loaded.Model, materialSlots, textureSlots);
    next.GroupCount = int32_t(loaded.Model.Groups.size());
    optimiseKeepingVertices(*mesh, next);
    next.SourcePositions.resize(next.Vertices.size());
    for (size_t i = 0; i < next.Vertices.size(); ++i) {
        next.SourcePositions[i] = {next.Vertices[i].x, next.Vertices[i].y, next.Vertices[i].z};
    }

    // The record is looked up again only now, after the file, materials, mesh and groups are all
    // made.
    ActorQXMRecord& r = record("Load");
    r.Vertices = std::move(next.Vertices);
    r.VertexBones = std::move(next.VertexBones);
    r.VertexCount = next.VertexCount;
    r.SourcePositions = std::move(next.SourcePositions);
    r.Groups = std::move(next.Groups);
    r.GroupCount = next.GroupCount;
    r.BoneCount = int32_t(loaded.Bones.size());
    // Animations holds the file's animations plus the empty entry: 3 animations give 4 entries and
    // a count of 3, and none gives 0.
    r.AnimationCount = int32_t(loaded.Animations.size()) - 1;
    r.Animations = std::move(loaded.Animations);
    // Must run before the next line moves the bones out of loaded.
    r.BonePoses = ActorQXMReader::bindPoses(loaded.Bones);
    r.Bones = std::move(loaded.Bones);
    r.Mesh = std::move(mesh);
}

// The index is stored before the range check, and loopTime ignores an out-of-range index. Valid
// indices include the trailing empty entry, whose start time is 0. Setting Started to -1 makes
// Update advance the time from the animation's start.
void ActorT8::ChangeAnimation(int16_t AnimID)
{
    ActorQXMRecord& r = record("ChangeAnimation");
    r.CurrentAnimation = AnimID;
    if (AnimID < 0 || static_cast<size_t>(AnimID) >= r.Animations.size()) {
        throw Error(QX_ERR_SUBSCRIPT, "ActorT8.ChangeAnimation", "no animation " + std::to_string(AnimID));
    }
    r.CurrentTime = float(r.Animations[static_cast<size_t>(AnimID)].StartTime);
    r.Started = -1;
}

// The comparison is exact and case-sensitive, and the first match wins. No match changes nothing.
// An empty name matches the trailing empty entry unless an earlier animation is unnamed. The index
// is capped at 0x7FFF so the cast fits.
void ActorT8::ChangeAnimationByName(const std::string& AnimName)
{
    const ActorQXMRecord& r = record("ChangeAnimationByName");
    for (size_t i = 0; i < r.Animations.size() && i <= 0x7FFF; ++i) {
        if (r.Animations[i].Name == AnimName) {
            ChangeAnimation(static_cast<int16_t>(i));
            return;
        }
    }
}

// Any id below BoneCount is taken, negatives included; larger ids are ignored without an error.
void ActorT8::Anim_SetCurrentBone(int16_t BoneId)
{
    if (BoneId < record("Anim_SetCurrentBone").BoneCount) currentBone_ = BoneId;
}

void ActorT8::Anim_AddPositionKey(int32_t /*TimeKey*/, const QX_VECTOR3& /*Position*/)
{
    const ActorQXMRecord& r = record("Anim_AddPositionKey");
    if (currentBone_ >= 0 && static_cast<size_t>(currentBone_) >= r.Bones.size()) {
        throw Error(QX_ERR_SUBSCRIPT, "ActorT8.Anim_AddPositionKey", "no bone " + std::to_string(currentBone_));
    }
}

QX_VECTOR3 ActorT8::GetBonePosition(int16_t, bool) const { return {0, 0, 0}; }
QX_VECTOR3 ActorT8::GetBoneRotation(int16_t, bool) const { return {0, 0, 0}; }
void ActorT8::Anim_AddRotationKey(int32_t, const QX_VECTOR3&) {}
void ActorT8::Anim_AddRotQuatKey(int32_t, const QX_QUATERNION&) {}
void ActorT8::Anim_DeleteAllKeys() {}
void ActorT8::PlayAnimation() {}
void ActorT8::StopAnimation() {}
void ActorT8::SetSpeed(float) {}
void ActorT8::SetBonePosition(int16_t, float, float, float) {}
void ActorT8::SetBoneRotation(int16_t, float, float, float) {}
void ActorT8::SetMaterial(int16_t, int32_t) {}
void ActorT8::SetTexture(const Texture8&, int32_t) {}

} // namespace qx
