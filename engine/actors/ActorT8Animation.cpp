// ActorT8 animation and drawing: bone keys at the current time, the pose chain, skinning on the processor
// and the groups drawn with their textures and materials.
#include "engine/actors/ActorT8.h"

#include "engine/actors/ActorQXMRecord.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/KeyFrameAnim8.h"
#include "engine/mesh/KeyTrack.h"

#include <cmath>
#include <cstring>

namespace qx {

namespace {

// The current time kept inside the chosen animation's span, so a played animation loops.
float loopTime(const ActorQXMRecord& r)
{
    // With start 10, end 30 and time 35, the result is 10 + fmod(25, 20) = 15. A time at or before
    // end is returned unchanged, as is any time when end <= start.
    const size_t a = size_t(r.CurrentAnimation);
    if (r.CurrentAnimation < 0 || a >= r.Animations.size()) return r.CurrentTime;
    const float start = float(r.Animations[a].StartTime), end = float(r.Animations[a].EndTime);
    if (end <= start || r.CurrentTime <= end) return r.CurrentTime;
    return start + std::fmod(r.CurrentTime - start, end - start);
}

} // namespace

// Each track wraps the time on its own last key's frame, so position and rotation tracks of
// different lengths loop independently. A bone without keys keeps the reset matrix. With only
// rotation keys the translation is zero, and with only position keys the rotation is the identity.
// The rotation is applied before the translation.
void ActorT8::animateBones(ActorQXMRecord& r) const
{
    const float t = r.CurrentTime;
    for (size_t i = 0; i < r.Bones.size() && i < r.BonePoses.size(); ++i) {
        const ActorQXMBone& b = r.Bones[i];
        ActorQXMBonePose& p = r.BonePoses[i];
        p.AnimatedLocal = QX_MATRIX{};
        if (b.PositionKeyCount == 0 && b.RotationKeyCount == 0) continue;
        QX_VECTOR3 position{0, 0, 0};
        QX_QUATERNION rotation = Math3D::QuaternionIdentity();
        if (b.PositionKeyCount > 0) {
            position = KeyTrack::value<PositionKey, QX_VECTOR3>(
                b.PositionKeys, b.PositionKeyCount,
                KeyFrameAnim8::WrapTime(t, float(b.PositionKeys[size_t(b.PositionKeyCount) - 1].Frame)),
                [](const PositionKey& k) { return k.Position; }, Math3D::Vec3Lerp);
        }
        if (b.RotationKeyCount > 0) {
            rotation = KeyTrack::value<RotationKey, QX_QUATERNION>(
                b.RotationKeys, b.RotationKeyCount,
                KeyFrameAnim8::WrapTime(t, float(b.RotationKeys[size_t(b.RotationKeyCount) - 1].Frame)),
                [](const RotationKey& k) { return k.Rotation; }, Math3D::QuaternionSlerp);
        }
        p.AnimatedLocal = Math3D::MatrixRotationQuaternion(rotation);
        QXMath::MultiplyMatrix(p.AnimatedLocal, p.AnimatedLocal,
                               Math3D::MatrixTranslation(position.x, position.y, position.z));
    }
}

// Time advances only after an animation has been chosen. Poses chain in list order, so a parent
// listed after its child contributes the Absolute left by the previous Update, or by bindPoses on
// the first call. A bone that names itself is treated as a root.
void ActorT8::Update()
{
    ActorQXMRecord& r = record("Update");
    if (r.Started == -1) {
        r.CurrentTime += float(engineState().core.TimeElapsed);
        r.CurrentTime = loopTime(r);
    }
    animateBones(r);
    // The keys move a bone from its bind pose; a parent's pose carries its children.
    for (size_t i = 0; i < r.BonePoses.size(); ++i) {
        ActorQXMBonePose& p = r.BonePoses[i];
        QX_MATRIX local;
        // The key motion is applied in the bone's own frame, then the bind pose relative to its
        // parent.
        QXMath::MultiplyMatrix(local, p.AnimatedLocal, p.Bind);
        if (p.Parent >= 0 && size_t(p.Parent) < r.BonePoses.size() && size_t(p.Parent) != i) {
            QXMath::MultiplyMatrix(p.Absolute, local, r.BonePoses[size_t(p.Parent)].Absolute);
        } else {
            p.Absolute = local;
        }
    }
    // Each vertex follows its bone from where the bind pose put it.
    const size_t n = std::min({r.Vertices.size(), r.SourcePositions.size(), r.VertexBones.size()});
    for (size_t v = 0; v < n; ++v) {
        const size_t bone = size_t(r.VertexBones[v]);
        // A negative index becomes a huge size_t and is skipped here along with any other
        // out-of-range index.
        if (bone >= r.BonePoses.size()) continue;
        QX_MATRIX skin;
        // The inverse bind pose takes the source position into the bone's frame, and the current
        // Absolute carries it back out. At the bind pose the two cancel, so the vertex stays where
        // it was.
        QXMath::MultiplyMatrix(skin, r.BonePoses[bone].InverseBindAbsolute, r.BonePoses[bone].Absolute);
        const QX_VECTOR3 p = Math3D::Vec3TransformCoord(r.SourcePositions[v], skin);
        r.Vertices[v].x = p.x;
        r.Vertices[v].y = p.y;
        r.Vertices[v].z = p.z;
    }
}

// Throws without a device. The world transform is set even when there is no mesh. Texture and
// material are set only for indices above 0 that lie inside their tables, so a group without one
// draws with whatever the device still holds. Subset g is the attribute fillActorGroups gave that
// group's faces.
void ActorT8::Render()
{
    ActorQXMRecord& r = record("Render");
    EngineState& es = engineState();
    if (!es.device.Device3D) throw Error(QX_ERR_OBJECT_MISSING, "ActorT8.Render", "there is no device");
    gfx::Device& dev = *es.device.Device3D;
    dev.SetTransform(gfx::TS_WORLD, r.WorldMatrix);
    if (!r.Mesh) return;
    // The drawn mesh takes the posed vertices.
    std::span<uint8_t> bytes = r.Mesh->LockVertexBuffer();
    // The copy is capped at the smaller of the buffer and the posed vertices.
    std::memcpy(bytes.data(), r.Vertices.data(), std::min(bytes.size(), r.Vertices.size() * sizeof(ModelQXM::QXMVertex)));
    r.Mesh->UnlockVertexBuffer();
    const auto& textures = es.scene.TextureTable;
    const auto& materials = es.scene.MaterialTable;
    for (int32_t g = 0; g < r.GroupCount && size_t(g) < r.Groups.size(); ++g) {
        const ActorQXMGroup& group = r.Groups[size_t(g)];
        if (group.TextureIndex > 0 && size_t(group.TextureIndex) < textures.size()) {
            dev.SetTexture(0, textures[size_t(group.TextureIndex)].Texture);
        }
        if (group.MaterialIndex > 0 && size_t(group.MaterialIndex) < materials.size()) {
            dev.SetMaterial(materials[size_t(group.MaterialIndex)].Material);
        }
        r.Mesh->DrawSubset(uint32_t(g));
    }
}

} // namespace qx
