// KeyFrameAnim8: the key-frame animator bound to one mesh slot. Plain meshes are posed from their key tracks
// at a time the client gives; hierarchy (skinned X) meshes have their animation sets chosen and played here.
#pragma once

#include "engine/core/QxTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qx {

struct MeshRecord;

class KeyFrameAnim8 {
public:
    void AddAngleRotationKey(int32_t frame, const QX_VECTOR3& RotationAngles);
    void AddPositionKey(int32_t frame, const QX_VECTOR3& pos);
    void AddRotationKey(int32_t frame, const QX_QUATERNION& Rotation);
    void AddScaleKey(int32_t frame, const QX_VECTOR3& Scaling);
    void DeletePositionKeys();
    void DeleteRotationKeys();
    void DeleteScaleKeys();
    float GetKeyFrame() const;
    // Another X file's frames, meshes and animation sets added to a skinned mesh; the name may come back
    // replaced by the file expanded from the open PAK archive.
    void LoadAdditionalAnimations(std::string& FileName);
    void PlayAnimation(float FramePerSec = 30.0f);
    void SetAnimationID(int16_t Anim);
    void SetAnimationName(const std::string& Anim);
    void SetKeyFrame(float frame, bool AffectChildren = true);
    void SetTime(float frame);
    void StopAnimation();

    // Engine-internal: the slot of the mesh whose key tracks this animator works on.
    void SetMeshIndex(int16_t slot) { MeshSlot = slot; }
    int16_t GetMeshIndex() const { return MeshSlot; }

    // The time rule of every key track: a time past the last key's time L is brought back into [0, L) by
    // whole periods; a track whose last key lies at or before time 0 has no period and keeps the time.
    static float WrapTime(float t, float lastKeyTime);

private:
    MeshRecord& record(const char* method) const;
    void setKeyFrame(float frame, bool affectChildren, size_t depth);
    // False when the matrix keys settled the world matrix and the other tracks are not looked at.
    bool applyMatrixKeys(MeshRecord& rec, float frame);

    int16_t MeshSlot = 0;
    int16_t LastMatrixKey = 0;
};

} // namespace qx
