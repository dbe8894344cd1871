// ActorQXMReader: the actor sections of the native model file, checked against the data.
#include "engine/actors/ActorQXMReader.h"

#include "engine/actors/QuakeSections.h"
#include "engine/core/LoadCharge.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/mesh/QuillmarenGlobalTypes.h"
#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"

#include <limits>

namespace qx::ActorQXMReader {

namespace {

// The cap for every count read here; keeping bone key counts at or below it lets them be stored in
// the int16_t count fields without loss.
constexpr int64_t kMaxCount = std::numeric_limits<int16_t>::max();
// The method name that errors and load charges in this reader report, so a fault in the file is
// blamed on the public load call.
constexpr const char* kMethod = "ActorT8.Load";

// Always leaves AnimationCount + 1 entries, the last one default-built: 3 file animations give 4
// entries with 0..2 read, and a zero or negative count gives just the single empty entry. Each
// file record is 48 bytes: a 40-byte name, then the start and end times.
void readAnimations(rt::BinaryReader& in, const ModelQXM::QXMHeader& h, LoadedActor& a)
{
    if (h.AnimationCount > kMaxCount) throw rt::FormatError("more than 32767 animations");
    // The charge comes before the vector grows, so a refused load allocates nothing for the
    // animations.
    chargeLoadOf<ActorQXMAnimation>(kMethod, uint64_t(std::max(h.AnimationCount, 0)) + 1, 40);
    a.Animations.assign(size_t(std::max(h.AnimationCount, 0)) + 1, ActorQXMAnimation{});
    if (h.AnimationCount <= 0) return;
    QuakeSections::seekSection(in, h.AnimationOffset, h.AnimationCount, 48, "animations");
    for (int32_t i = 0; i < h.AnimationCount; ++i) {
        ActorQXMAnimation& anim = a.Animations[size_t(i)];
        // The fixed 40-byte name is cut at its first NUL.
        anim.Name = QuillmarenGlobalTypes::CutAtNul(in.readFixedString(40));
        anim.StartTime = in.readI32();
        anim.EndTime = in.readI32();
    }
}

// A bone record is 80 bytes: parent 4, skipped 4, position 12, quaternion 16, two key counts 8,
// skipped 36. Its keys follow it directly, position keys first at 16 bytes each (frame and three
// floats), then rotation keys at 20 bytes each (frame and four floats). The next bone starts after
// them.
void readBone(rt::BinaryReader& in, int32_t boneCount, ActorQXMBone& b)
{
    in.requireRecords(1, 80);
    b.Parent = in.readI32();
    // -1 marks a root; any other parent must index a bone of this file, though it may come after
    // its child in the list.
    if (b.Parent < -1 || b.Parent >= boneCount) throw rt::FormatError("a bone names a parent the file does not hold");
    in.skip(4);
    b.BindPosition = {in.readF32(), in.readF32(), in.readF32()};
    b.BindRotation = {in.readF32(), in.readF32(), in.readF32(), in.readF32()};
    const int32_t positions = in.readI32(), rotations = in.readI32();
    in.skip(16 + 20);
    // Both counts must lie in 0..32767, so the int16_t casts below keep their values.
    if (positions < 0 || positions > kMaxCount || rotations < 0 || rotations > kMaxCount) {
        throw rt::FormatError("bad key count of a bone");
    }
    in.requireRecords(uint64_t(positions), 16);
    chargeLoadOf<PositionKey>(kMethod, uint64_t(positions));
    b.PositionKeyCount = int16_t(positions);
    b.PositionKeys.resize(size_t(positions));
    for (PositionKey& k : b.PositionKeys) {
        k.Frame = in.readI32();
        k.Position = {in.readF32(), in.readF32(), in.readF32()};
    }
    in.requireRecords(uint64_t(rotations), 20);
    chargeLoadOf<RotationKey>(kMethod, uint64_t(rotations));
    b.RotationKeyCount = int16_t(rotations);
    b.RotationKeys.resize(size_t(rotations));
    for (RotationKey& k : b.RotationKeys) {
        k.Frame = in.readI32();
        k.Rotation = {in.readF32(), in.readF32(), in.readF32(), in.readF32()};
    }
}

} // namespace

// The static model is parsed first; a second reader over the same bytes then seeks to each actor
// section through the header's offsets, in the order animations, bones, vertex bones.
LoadedActor read(std::span<const uint8_t> file)
{
    LoadedActor a;
    a.Model = ModelQXM::readModel(file, kMethod);
    const ModelQXM::QXMHeader& h = a.Model.Header;
    rt::BinaryReader in(file);
    readAnimations(in, h, a);
    if (h.BoneCount < 0 || h.BoneCount > kMaxCount) throw rt::FormatError("bad bone count");
    // Each bone also gets its pose when the actor takes it.
    chargeLoadOf<ActorQXMBone>(kMethod, uint64_t(h.BoneCount), sizeof(ActorQXMBonePose) + sizeof(QX_MATRIX));
    a.Bones.resize(size_t(h.BoneCount));
    if (h.BoneCount > 0) {
        QuakeSections::seekSection(in, h.BoneOffset, h.BoneCount, 80, "bones");
        for (ActorQXMBone& b : a.Bones) readBone(in, h.BoneCount, b);
    }
    // An offset of 0 means the file has no vertex bones, and VertexBones stays empty. Otherwise
    // there is one 4-byte bone index per model vertex, each checked against the bone count.
    if (h.VertexBoneOffset != 0) {
        QuakeSections::seekSection(in, h.VertexBoneOffset, int64_t(a.Model.Vertices.size()), 4, "vertex bones");
        chargeLoadOf<int32_t>(kMethod, a.Model.Vertices.size());
        a.VertexBones.resize(a.Model.Vertices.size());
        for (int32_t& bone : a.VertexBones) {
            bone = in.readI32();
            QuakeSections::checkIndex(bone, h.BoneCount, "vertex bone");
        }
    }
    return a;
}

// Each bind matrix is the bone's quaternion rotation with its position written into row 3 as the
// translation. The bone's absolute bind pose chains through its parent only when the parent comes
// earlier in the list.
std::vector<ActorQXMBonePose> bindPoses(const std::vector<ActorQXMBone>& bones)
{
    std::vector<ActorQXMBonePose> poses(bones.size());
    std::vector<QX_MATRIX> bindAbsolute(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        const ActorQXMBone& b = bones[i];
        ActorQXMBonePose& p = poses[i];
        p.Parent = int16_t(b.Parent);
        p.Rotation = b.BindRotation;
        p.Position = b.BindPosition;
        p.Bind = Math3D::MatrixRotationQuaternion(b.BindRotation);
        p.Bind.m[3][0] = b.BindPosition.x;
        p.Bind.m[3][1] = b.BindPosition.y;
        p.Bind.m[3][2] = b.BindPosition.z;
        // A parent after its child has no bind pose yet: the child then stands in its own.
        bindAbsolute[i] = p.Bind;
        // Child first, then parent: bone 2 with parent 0 gets Bind2 times Absolute0, while bone 0
        // with parent 3 keeps its own Bind as its absolute pose.
        if (b.Parent >= 0 && size_t(b.Parent) < i) QXMath::MultiplyMatrix(bindAbsolute[i], p.Bind, bindAbsolute[size_t(b.Parent)]);
        p.Absolute = bindAbsolute[i];
        // A bind pose that cannot be undone (a zero quaternion) leaves the bone's vertices in place.
        if (!Math3D::MatrixInverse(bindAbsolute[i], p.InverseBindAbsolute)) p.InverseBindAbsolute = QX_MATRIX{};
    }
    return poses;
}

} // namespace qx::ActorQXMReader
