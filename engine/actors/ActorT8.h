// ActorT8: a handle of a native skinned actor, the slot of its model in the thread's ActorQXMTable.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/scene/Texture8.h"

#include <cstdint>
#include <string>

namespace qx {

// The model lives in the engine's table entry, which the handle reaches only through its slot.
struct ActorQXMRecord;

// Holds only a slot number and a current bone; copies of a handle share the same table entry. Load
// must fill the slot before Update and Render do anything useful, and Update poses the vertices
// that Render then copies into the mesh.
class ActorT8 {
public:
    void Anim_AddPositionKey(int32_t TimeKey, const QX_VECTOR3& Position);
    void Anim_AddRotationKey(int32_t TimeKey, const QX_VECTOR3& angles);
    void Anim_AddRotQuatKey(int32_t TimeKey, const QX_QUATERNION& quat);
    void Anim_DeleteAllKeys();
    void Anim_SetCurrentBone(int16_t BoneId);
    // Throws for an index outside the animations, including their trailing empty entry.
    void ChangeAnimation(int16_t AnimID);
    void ChangeAnimationByName(const std::string& AnimName);
    QX_VECTOR3 GetBonePosition(int16_t BoneId, bool WorldSpace) const;
    QX_VECTOR3 GetBoneRotation(int16_t BoneId, bool WorldSpace) const;
    void Load(const std::string& Filename);
    void PlayAnimation();
    void Render();
    void SetBonePosition(int16_t BoneId, float X, float Y, float Z);
    void SetBoneRotation(int16_t BoneId, float X, float Y, float Z);
    void SetMaterial(int16_t Material, int32_t Group = -1);
    void SetSpeed(float Speed);
    void SetTexture(const Texture8& Texture, int32_t Group = -1);
    void StopAnimation();
    void Update();

    // Engine-internal.
    int16_t GetIndex() const { return slot_; }
    // Unchecked; a bad slot is reported by the next method that reaches the record.
    void SetIndex(int16_t Slot) { slot_ = Slot; }
    int16_t CurrentBone() const { return currentBone_; }

private:
    ActorQXMRecord& record(const char* method) const;
    void loadFile(std::string& name, const char* method);
    void animateBones(ActorQXMRecord& r) const;

    int16_t slot_ = 0;
    // -1 until Anim_SetCurrentBone takes an id.
    int16_t currentBone_ = -1;
};

} // namespace qx
