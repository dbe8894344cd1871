// KeyFrameAnim8: key tracks of a plain mesh turned into its matrix, and the animation sets of a hierarchy mesh.
#include "engine/mesh/KeyFrameAnim8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/mesh/KeyTrack.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshRecord.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

// Resizing to count + 2 also drops any entries beyond that. Example: count 3 gives 5 entries, the
// key goes to index 3 and count becomes 4, leaving index 4 spare.
template <typename Key>
void appendKey(std::vector<Key>& keys, int32_t& count, Key key)
{
    // Entries 0..count stay in use with one spare after them.
    keys.resize(static_cast<size_t>(count) + 2);
    keys[static_cast<size_t>(count)] = key;
    ++count;
}

// One default key stays, so the vector is never empty; count 0 makes SetTime skip the track.
template <typename Key>
void clearKeys(std::vector<Key>& keys, int32_t& count)
{
    keys.assign(1, Key{});
    count = 0;
}

// SetTime reads keys[count - 1], so a count above the stored keys is refused before any read; a
// count equal to the size passes.
template <typename Key>
void checkTrack(const std::vector<Key>& keys, int32_t count)
{
    if (count < 0 || static_cast<size_t>(count) > keys.size()) {
        throw Error(QX_ERR_SUBSCRIPT, "KeyFrameAnim8.SetTime", "a key track holds fewer keys than its count");
    }
}

} // namespace

// Example: t 25 with L 10 gives 5. A t equal to L stays L, since only a later time wraps, and a
// NaN time passes through unchanged.
float KeyFrameAnim8::WrapTime(float t, float lastKeyTime)
{
    if (lastKeyTime <= 0 || !(t > lastKeyTime)) return t;
    return std::fmod(t, lastKeyTime);
}

// The record is looked up on every call and never kept, since the table may grow and move its
// records. Errors name the calling method.
MeshRecord& KeyFrameAnim8::record(const char* method) const
{
    auto& table = engineState().mesh.MeshTable;
    if (MeshSlot < 0 || static_cast<size_t>(MeshSlot) >= table.size()) {
        throw Error(QX_ERR_SUBSCRIPT, std::string("KeyFrameAnim8.") + method,
                    "the mesh table has no slot " + std::to_string(MeshSlot));
    }
    return table[static_cast<size_t>(MeshSlot)];
}

void KeyFrameAnim8::AddAngleRotationKey(int32_t frame, const QX_VECTOR3& RotationAngles)
{
    // Yaw comes from y, pitch from x and roll from z.
    AddRotationKey(frame, Math3D::QuaternionRotationYawPitchRoll(RotationAngles.y, RotationAngles.x, RotationAngles.z));
}

// Keys are appended as given and never sorted, while KeyTrack::value reads a track as ascending
// frames.
void KeyFrameAnim8::AddPositionKey(int32_t frame, const QX_VECTOR3& pos)
{
    KeyFrames& k = record("AddPositionKey").KeyFrames;
    appendKey(k.PositionKeys, k.PositionKeyCount, PositionKey{frame, pos});
}

void KeyFrameAnim8::AddRotationKey(int32_t frame, const QX_QUATERNION& Rotation)
{
    KeyFrames& k = record("AddRotationKey").KeyFrames;
    appendKey(k.RotationKeys, k.RotationKeyCount, RotationKey{frame, Rotation});
}

void KeyFrameAnim8::AddScaleKey(int32_t frame, const QX_VECTOR3& Scaling)
{
    KeyFrames& k = record("AddScaleKey").KeyFrames;
    appendKey(k.ScaleKeys, k.ScaleKeyCount, ScaleKey{frame, Scaling});
}

void KeyFrameAnim8::DeletePositionKeys()
{
    KeyFrames& k = record("DeletePositionKeys").KeyFrames;
    clearKeys(k.PositionKeys, k.PositionKeyCount);
}

void KeyFrameAnim8::DeleteRotationKeys()
{
    KeyFrames& k = record("DeleteRotationKeys").KeyFrames;
    clearKeys(k.RotationKeys, k.RotationKeyCount);
}

void KeyFrameAnim8::DeleteScaleKeys()
{
    KeyFrames& k = record("DeleteScaleKeys").KeyFrames;
    clearKeys(k.ScaleKeys, k.ScaleKeyCount);
}

float KeyFrameAnim8::GetKeyFrame() const
{
    // Only a Skinned value of 1 reads the current animation set. A negative set number counts as
    // 0, and a set that is not stored gives 0.
    const MeshRecord& rec = record("GetKeyFrame");
    const SkinPart& skin = rec.SkinPart;
    if (skin.Skinned != 1) return rec.KeyFrames.CurrentFrame;
    const size_t set = static_cast<size_t>(std::max<int16_t>(skin.CurrentAnimationSet, 0));
    return set < skin.AnimationSets.size() ? skin.AnimationSets[set].Time : 0.0f;
}

void KeyFrameAnim8::LoadAdditionalAnimations(std::string& FileName)
{
    (void)record("LoadAdditionalAnimations");
    // The slot is checked before the reader is looked for.
    const auto& load = engineState().mesh.LoadSkinAnimations;
    if (!load) throw Error(QX_ERR_OBJECT_MISSING, "LoadAdditionalAnimations", "no X file reader is linked");
    load(MeshSlot, FileName);
}

void KeyFrameAnim8::PlayAnimation(float FramePerSec)
{
    SkinPart& skin = record("PlayAnimation").SkinPart;
    // Playing is set for any mesh, while StopAnimation clears it only when Skinned equals 1.
    skin.Playing = 1;
    skin.AnimationSpeed = FramePerSec;
}

void KeyFrameAnim8::StopAnimation()
{
    SkinPart& skin = record("StopAnimation").SkinPart;
    if (skin.Skinned == 1) skin.Playing = 0;
}

void KeyFrameAnim8::SetAnimationID(int16_t Anim)
{
    SkinPart& skin = record("SetAnimationID").SkinPart;
    // A number above AnimationSetCount leaves everything as it was; a chosen set restarts from
    // time 0.
    if (Anim > skin.AnimationSetCount) return;
    skin.CurrentAnimationSet = Anim;
    if (Anim < 0 || static_cast<size_t>(Anim) >= skin.AnimationSets.size()) {
        throw Error(QX_ERR_SUBSCRIPT, "KeyFrameAnim8.SetAnimationID", "no animation set " + std::to_string(Anim));
    }
    skin.AnimationSets[static_cast<size_t>(Anim)].Time = 0;
}

void KeyFrameAnim8::SetAnimationName(const std::string& Anim)
{
    SkinPart& skin = record("SetAnimationName").SkinPart;
    // Names 1 to AnimationSetCount are compared without regard to case, and the first match wins.
    // No match, or a match with no stored set, changes nothing.
    for (int32_t i = 1; i <= skin.AnimationSetCount && static_cast<size_t>(i) < skin.AnimationSetNames.size(); ++i) {
        if (!rt::equalNoCase(skin.AnimationSetNames[static_cast<size_t>(i)], Anim)) continue;
        if (static_cast<size_t>(i) >= skin.AnimationSets.size()) return;
        skin.CurrentAnimationSet = static_cast<int16_t>(i);
        skin.AnimationSets[static_cast<size_t>(i)].Time = 0;
        return;
    }
}

void KeyFrameAnim8::SetKeyFrame(float frame, bool AffectChildren)
{
    setKeyFrame(frame, AffectChildren, 0);
}

void KeyFrameAnim8::setKeyFrame(float frame, bool affectChildren, size_t depth)
{
    MeshRecord& rec = record("SetKeyFrame");
    if (rec.SkinPart.Skinned != 0) {
        // The hierarchy is posed from its root frame at that time.
        if (const auto& animate = engineState().mesh.AnimateSkinned) {
            animate(MeshSlot, frame);
            return;
        }
        // Without the hook, the frame is only stored as the current set's time, with a negative
        // set counting as 0. Children are not visited for a skinned mesh.
        SkinPart& skin = rec.SkinPart;
        const size_t set = static_cast<size_t>(std::max<int16_t>(skin.CurrentAnimationSet, 0));
        if (set < skin.AnimationSets.size()) skin.AnimationSets[set].Time = frame;
        return;
    }
    SetTime(frame);
    // A subtree deeper than the mesh table can only be a cycle of children.
    if (!affectChildren || depth >= engineState().mesh.MeshTable.size()) return;
    // The children are looked up again after each call: a child's work may grow the mesh table.
    const int16_t children = record("SetKeyFrame").ChildCount;
    // ChildCount is read once, but the Children bound is checked on each pass.
    for (int32_t i = 1; i <= children; ++i) {
        MeshRecord& self = record("SetKeyFrame");
        if (static_cast<size_t>(i) >= self.Children.size()) break;
        const int16_t slot = self.Children[static_cast<size_t>(i)];
        auto& table = engineState().mesh.MeshTable;
        // Slot 0, slots outside the table and the mesh itself are passed over, as is a child whose
        // Owner gives no animator.
        if (slot <= 0 || static_cast<size_t>(slot) >= table.size() || slot == MeshSlot) continue;
        std::shared_ptr<KeyFrameAnim8> child = table[static_cast<size_t>(slot)].Owner.GetKeyFrameClass();
        if (child) child->setKeyFrame(frame, true, depth + 1);
    }
}

// Matrix keys are not blended: the world matrix takes the matrix of the first key whose frame lies
// after the wrapped time. Example: frames 0, 10 and 20 with time 15 pick key 2. The result is true
// only when no key lies after the time, as when it equals the last key's frame.
bool KeyFrameAnim8::applyMatrixKeys(MeshRecord& rec, float frame)
{
    const KeyFrames& k = rec.KeyFrames;
    const int32_t n = k.MatrixKeyCount;
    const float t = WrapTime(frame, float(k.MatrixKeys[size_t(n) - 1].Frame));
    // The shortcut needs two keys after LastMatrixKey. A time in (frame[Last], frame[Last + 1]]
    // returns at once and leaves the world matrix as it is. A time in the next interval steps Last
    // forward, and the scan below still runs.
    if (LastMatrixKey >= 0 && LastMatrixKey < n - 2) {
        const float c0 = float(k.MatrixKeys[size_t(LastMatrixKey)].Frame);
        const float c1 = float(k.MatrixKeys[size_t(LastMatrixKey) + 1].Frame);
        const float c2 = float(k.MatrixKeys[size_t(LastMatrixKey) + 2].Frame);
        if (c0 < t && t <= c1) return false;
        if (c1 < t && t <= c2) {
            ++LastMatrixKey;
            rec.WorldTransform = k.MatrixKeys[size_t(LastMatrixKey)].Matrix;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        if (float(k.MatrixKeys[size_t(i)].Frame) > t) {
            rec.WorldTransform = k.MatrixKeys[size_t(i)].Matrix;
            // This is clamped to the int16_t range of LastMatrixKey.
            LastMatrixKey = static_cast<int16_t>(std::min<int32_t>(i, INT16_MAX));
            return false;
        }
    }
    return true;
}

void KeyFrameAnim8::SetTime(float frame)
{
    MeshRecord& rec = record("SetTime");
    KeyFrames& k = rec.KeyFrames;
    // With no keys at all nothing changes, CurrentFrame included.
    if (k.PositionKeyCount == 0 && k.RotationKeyCount == 0 && k.MatrixKeyCount == 0 && k.ScaleKeyCount == 0) return;
    checkTrack(k.PositionKeys, k.PositionKeyCount);
    checkTrack(k.RotationKeys, k.RotationKeyCount);
    checkTrack(k.ScaleKeys, k.ScaleKeyCount);
    checkTrack(k.MatrixKeys, k.MatrixKeyCount);
    // The matrix keys, when present, decide first; only their true result lets the other tracks
    // through.
    if (k.MatrixKeyCount > 0 && !applyMatrixKeys(rec, frame)) return;

    // A missing track keeps these defaults, so when matrix keys alone let the code through, the
    // local matrix becomes the identity.
    QX_VECTOR3 position{0, 0, 0}, scale{1, 1, 1};
    QX_QUATERNION rotation = Math3D::QuaternionIdentity();
    // Each track wraps by its own last key. Example: position keys at frames 0 and 40 with frame
    // 100 wrap to 20, and KeyTrack::value blends the two halfway.
    const auto wrapped = [frame](const auto& keys, int32_t count) {
        return WrapTime(frame, float(keys[size_t(count) - 1].Frame));
    };
    if (k.PositionKeyCount > 0) {
        position = KeyTrack::value<PositionKey, QX_VECTOR3>(
            k.PositionKeys, k.PositionKeyCount, wrapped(k.PositionKeys, k.PositionKeyCount),
            [](const PositionKey& key) { return key.Position; }, Math3D::Vec3Lerp);
    }
    if (k.ScaleKeyCount > 0) {
        scale = KeyTrack::value<ScaleKey, QX_VECTOR3>(
            k.ScaleKeys, k.ScaleKeyCount, wrapped(k.ScaleKeys, k.ScaleKeyCount),
            [](const ScaleKey& key) { return key.Scale; }, Math3D::Vec3Lerp);
    }
    if (k.RotationKeyCount > 0) {
        rotation = KeyTrack::value<RotationKey, QX_QUATERNION>(
            k.RotationKeys, k.RotationKeyCount, wrapped(k.RotationKeys, k.RotationKeyCount),
            [](const RotationKey& key) { return key.Rotation; }, Math3D::QuaternionSlerp);
    }
    // Scale, rotation and translation are multiplied in that order.
    QX_MATRIX local = Math3D::MatrixScaling(scale.x, scale.y, scale.z);
    QXMath::MultiplyMatrix(local, local, Math3D::MatrixRotationQuaternion(rotation));
    QXMath::MultiplyMatrix(local, local, Math3D::MatrixTranslation(position.x, position.y, position.z));
    // CurrentFrame keeps the unwrapped frame.
    k.CurrentFrame = frame;
    rec.LocalTransform = local;
}

} // namespace qx
