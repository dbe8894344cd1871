// The slot of a native skinned actor in the engine-wide ActorQXMTable: the model read from its file, the
// bone poses and the animation state.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/formats/ModelQXM.h"
#include "engine/mesh/MeshParts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class DxMesh;

struct ActorQXMBone {
    int32_t Parent = -1; // the file's integer at the start of the bone record; -1 for a root
    QX_VECTOR3 BindPosition;
    QX_QUATERNION BindRotation;
    int16_t PositionKeyCount = 0, RotationKeyCount = 0;
    std::vector<PositionKey> PositionKeys;
    std::vector<RotationKey> RotationKeys;
};

struct ActorQXMBonePose {
    int16_t Parent = -1;
    QX_QUATERNION Rotation;
    QX_VECTOR3 Position;
    QX_MATRIX Bind;            // the bone's bind pose relative to its parent
    QX_MATRIX InverseBindAbsolute; // from model space into the bone's bind space
    QX_MATRIX AnimatedLocal;
    QX_MATRIX Absolute;
};

struct ActorQXMAnimation {
    int32_t StartTime = 0, EndTime = 0;
    std::string Name;
};

struct ActorQXMGroup {
    int16_t TextureIndex = 0, MaterialIndex = 0;
};

struct ActorQXMRecord {
    QX_MATRIX WorldMatrix;
    std::shared_ptr<DxMesh> Mesh;
    int32_t VertexCount = 0, BoneCount = 0, AnimationCount = 0, GroupCount = 0;
    std::vector<QX_VECTOR3> SourcePositions;
    std::vector<ModelQXM::QXMVertex> Vertices;
    std::vector<ActorQXMBone> Bones;
    std::vector<int32_t> VertexBones;
    std::vector<ActorQXMAnimation> Animations; // the animations, then one empty entry
    std::vector<ActorQXMGroup> Groups;
    std::vector<ActorQXMBonePose> BonePoses;
    float CurrentTime = 0;
    int16_t CurrentAnimation = 0;
    int16_t Started = 0; // -1 once an animation was chosen: from then on Update advances the time
    std::string Name;
    int16_t Field16 = 0;
    int16_t InUse = 0;
    int16_t Flag = 0;
};

} // namespace qx
